// The conversion queue: one mutex, one condition variable, one deque of jobs and one worker thread that waits,
// pops and runs, never holding the lock while a job runs. Cancel is a flag the running job watches.
#include "convert/conversion_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "convert/conversion_plan.h"
#include "convert/event_log.h"
#include "platform/services.h"

namespace {

// Kept small: 100,000 waiting jobs must fit in tens of megabytes. The settings are shared by consecutive jobs
// that were queued with the same ones, and the output path is rebuilt from the copy number when the job runs.
struct Job {
    std::string input;
    std::shared_ptr<const ConversionSettings> settings;
    int copy_number = 0;  // 0: the plain output name; n >= 2: " (n)" added
};

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;  // for queue_wait_idle only
    std::deque<Job> waiting;
    std::thread worker;
    bool stopping = false;
    std::atomic<bool> cancel_running{false};
    bool job_running = false;         // the worker runs a job, maybe one of a batch already cancelled
    uint64_t batch = 0;               // which batch the status describes; cancel moves on to the next
    uint64_t running_batch = 0;       // the batch of the job the worker runs
    std::shared_ptr<const ConversionSettings> last_settings;
    std::unordered_set<std::string> taken_outputs;  // output paths given to jobs of this run
    QueueStatus status;
};

// Never destroyed: a worker still running at exit must not meet a destroyed mutex.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

bool same_settings(const ConversionSettings& a, const ConversionSettings& b) {
    return a.noise == b.noise && a.size == b.size && a.output == b.output && a.core == b.core &&
           a.caution == b.caution && a.eng == b.eng && a.is_64bit_os == b.is_64bit_os &&
           a.cpu_count == b.cpu_count && a.start_dir == b.start_dir;
}

std::string output_of(const Job& job) {
    return with_copy_number(planned_output_path(*job.settings, job.input), job.copy_number);
}

void changed(Queue& q) { ++q.status.generation; }

// Under the lock: the batch the status shows is over.
void end_batch(Queue& q, bool cancelled) {
    QueueStatus& s = q.status;
    s.busy = false;
    s.running = false;
    s.current_input.clear();
    s.current_output.clear();
    s.progress_known = false;
    s.batch_finished = true;
    s.batch_cancelled = cancelled;
    s.finished_ms = steady_ms();
    changed(q);
    q.idle.notify_all();
}

// Under the lock: a job that will never run gives its output name back.
void forget_waiting(Queue& q) {
    for (const Job& job : q.waiting) q.taken_outputs.erase(output_of(job));
    q.waiting.clear();
}

// Under the lock: drops what waits, flags the running job, and closes the batch the window shows.
void cancel_locked(Queue& q) {
    forget_waiting(q);
    if (q.job_running) q.cancel_running = true;
    if (q.status.busy) {
        ++q.batch;
        end_batch(q, true);
    }
}

void note_start(Queue& q, const Job& job) {
    QueueStatus& s = q.status;
    s.running = true;
    s.current_input = job.input;
    s.current_output = output_of(job);
    ++s.current_number;
    s.started_ms = steady_ms();
    s.progress_known = false;
    s.progress_done = s.progress_total = 0;
    changed(q);
}

void note_progress(const ChildProgress& p) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.running_batch != q.batch) return;  // a cancelled job still ending
    q.status.progress_known = true;
    q.status.progress_done = p.done;
    q.status.progress_total = p.total;
    changed(q);
}

void note_end(Queue& q, const Job& job, const JobResult& result) {
    if (result.failure == job_cancelled) q.taken_outputs.erase(output_of(job));
    if (q.running_batch != q.batch) return;
    // running stays set until the next job starts or the batch ends, so the window does not flicker between jobs.
    QueueStatus& s = q.status;
    if (result.failure == job_ok) ++s.converted;
    if (result.failure != job_ok && result.failure != job_cancelled) {
        ++s.failed;
        s.has_failure = true;
        s.failure_input = job.input;
        s.failure_kind = result.failure;
        s.failure_reason = result.reason;
        s.failure_ms = steady_ms();
    }
    changed(q);
    if (q.waiting.empty()) end_batch(q, false);
}

JobResult run_one(Queue& q, const Job& job) {
    ConversionPlan plan = plan_conversion(*job.settings, job.input);
    set_output_path(&plan, with_copy_number(plan.output_path, job.copy_number));
    JobResult result = run_job(plan, job.settings->start_dir, &q.cancel_running, note_progress);
    if (result.failure != job_ok && result.failure != job_cancelled)
        log_append(job.settings->start_dir, job.input, result.reason);
    return result;
}

void worker_main() {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        q.wake.wait(lock, [&q] { return q.stopping || !q.waiting.empty(); });
        if (q.stopping) return;
        Job job = std::move(q.waiting.front());
        q.waiting.pop_front();
        q.cancel_running = false;
        q.job_running = true;
        q.running_batch = q.batch;
        note_start(q, job);
        lock.unlock();
        JobResult result = run_one(q, job);
        lock.lock();
        q.job_running = false;
        note_end(q, job, result);
    }
}

}  // namespace

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string queue_job(const ConversionSettings& settings, const std::string& absolute_path) {
    std::string plain = planned_output_path(settings, absolute_path);
    std::string output = plain;
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.last_settings || !same_settings(*q.last_settings, settings))
        q.last_settings = std::make_shared<const ConversionSettings>(settings);
    Job job{absolute_path, q.last_settings, 0};
    for (int n = 2; q.taken_outputs.count(output) != 0; ++n) {
        job.copy_number = n;
        output = with_copy_number(plain, n);
    }
    q.taken_outputs.insert(output);

    QueueStatus& s = q.status;
    if (!s.busy) {  // the first job of a new batch
        ++q.batch;
        uint64_t generation = s.generation;
        s = QueueStatus();
        s.generation = generation;
        s.busy = true;
    }
    ++s.batch_total;
    changed(q);
    q.waiting.push_back(std::move(job));
    if (!q.worker.joinable()) q.worker = std::thread(worker_main);
    q.wake.notify_one();
    return output;
}

QueueOutcome queue_image(const ConversionSettings& settings, const std::string& path,
                         const LargeImageQuestion& question) {
    std::string absolute;
    AdmissionCheck check = check_admission(settings, path, &absolute);
    if (check == admit_skip_not_a_file) return queue_skipped_not_a_file;
    if (check == admit_skip_not_an_image) return queue_skipped_not_an_image;
    if (check == admit_ask_first && ask_yes_no(question.caption, question.text) == 0) return queue_declined;
    queue_job(settings, absolute);
    return queue_added;
}

void queue_cancel() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    cancel_locked(q);
}

void queue_stop() {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        cancel_locked(q);
        q.stopping = true;
        q.wake.notify_one();
    }
    if (q.worker.joinable()) q.worker.join();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.stopping = false;
}

QueueStatus queue_status() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.status;
}

bool queue_wait_idle(int timeout_ms) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    return q.idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&q] { return !q.status.busy; });
}
