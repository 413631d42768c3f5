// One job run at once, waited for: admission, the question and the run in a row, where the queue spreads them over
// the window's thread and its worker.
#include "test_support/convert_image.h"

#include "convert/conversion_plan.h"
#include "convert/job_run.h"
#include "platform/services.h"

ConversionOutcome convert_image(const ConversionSettings& settings, const std::string& path,
                                const LargeImageQuestion& question) {
    ConversionOutcome outcome;
    std::string input;
    AdmissionCheck check = check_admission(settings, path, &input);
    if (check == admit_skip_not_a_file) outcome.end = conversion_skipped_not_a_file;
    if (check == admit_skip_not_an_image) outcome.end = conversion_skipped_not_an_image;
    if (check == admit_skip_not_a_file || check == admit_skip_not_an_image) return outcome;
    if (check == admit_ask_first) {
        outcome.asked = 1;
        if (ask_large_image_question(question) == 0) {
            outcome.end = conversion_declined;
            return outcome;
        }
    }
    ConversionPlan plan = plan_conversion(settings, input);
    outcome.output_path = plan.output_path;
    JobResult run = run_job(plan, settings.start_dir, nullptr, nullptr);
    outcome.end = conversion_ran;
    outcome.started = run.process.started;
    outcome.start_error = run.process.start_error;
    outcome.exit_code = run.process.exited ? run.process.exit_code : -1;
    outcome.signal = run.process.signal;
    outcome.output_written = run.output_written;
    // Undoes any move of the working directory made meanwhile, e.g. by the file dialog.
    set_working_directory(settings.start_dir);
    return outcome;
}
