// The conversion queue: one mutex, one condition variable, one deque of jobs and one worker thread that waits,
// pops and runs, never holding the lock while a job runs. Cancel is a flag the running job watches.
#include "convert/conversion_queue.h"

#include <algorithm>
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
#include "common/files.h"
#include "platform/services.h"

namespace {

// Why an input was refused at admission; it still takes its turn in the batch, as a failure.
enum Refusal : uint8_t { refusal_none = 0, refusal_not_a_file, refusal_empty, refusal_not_an_image };

const char* refusal_reason(uint8_t refusal) {
    switch (refusal) {
        case refusal_not_a_file: return "not a regular file (missing, a folder or a device)";
        case refusal_empty: return "empty file";
        case refusal_not_an_image: return "not a readable image";
    }
    return "";
}

// Kept small: 100,000 waiting jobs must fit in tens of megabytes. The settings are shared by consecutive jobs
// that were queued with the same ones, and the output path is rebuilt from the copy number when the job runs.
struct Job {
    std::string input;
    std::shared_ptr<const ConversionSettings> settings;
    FileIdentity identity;  // which file input names, whatever the spelling; both 0 when it could not be read
    int copy_number = 0;    // 0: the plain output name; n >= 2: " (n)" added
    uint8_t refusal = refusal_none;
    std::shared_ptr<const std::string> unreadable;  // the system's reason, for an input that could not be read
    int64_t pixels = -1;  // the input's width times height from its header; -1 unknown, 0 for a refusal
};

FailureCause refusal_cause(uint8_t refusal) {
    switch (refusal) {
        case refusal_not_a_file: return cause_not_a_file;
        case refusal_empty: return cause_empty_file;
    }
    return cause_unreadable;
}

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;  // for queue_wait_idle only
    std::deque<Job> waiting;
    std::thread worker;
    uint64_t worker_id = 0;         // which worker is the queue's; one left behind by queue_stop is not
    bool worker_ended = false;      // the queue's worker has returned
    std::condition_variable ended;  // for queue_stop: worker_ended turned true
    bool stopping = false;
    std::atomic<bool> cancel_running{false};
    bool job_running = false;    // the worker runs a job, maybe one of a batch already cancelled
    bool hold_batch = false;     // queue_hold_batch: more of this batch is on its way
    uint64_t batch = 0;          // which batch the status describes; cancel moves on to the next
    uint64_t running_batch = 0;  // the batch of the job the worker runs
    std::shared_ptr<const ConversionSettings> last_settings;
    std::unordered_set<std::string> taken_outputs;  // name_key of the output of every job waiting or running
    std::unordered_set<std::string> pending;        // job_key of every job waiting or running
    std::string running_key;                        // the running job's key while it is in pending
    NameCase name_case = system_name_case;
    QueueStatus status;
    std::string logged_device;  // the device the log last named; the worker's alone
};

// Never destroyed: a worker still running at exit must not meet a destroyed mutex.
Queue& queue() {
    static Queue* q = new Queue;
    return *q;
}

// The same file under the settings that shape the result is the same work, whichever path reached it: a link,
// "./" or the folder it lies in, dropped with it. A file that cannot be read is known by its spelling. Short,
// as there is one per waiting job.
std::string job_key(const ConversionSettings& settings, const std::string& input, const FileIdentity& identity) {
    std::string key = identity == FileIdentity()
                          ? "p" + input
                          : "i" + std::to_string(identity.volume) + ':' + std::to_string(identity.index);
    for (int32_t value : {settings.noise, settings.size, settings.output}) key += '\0' + std::to_string(value);
    if (settings.output != 0) key += '\0' + settings.start_dir;  // the output folder lies under it
    return key;
}

std::string key_of(const Job& job) { return job_key(*job.settings, job.input, job.identity); }

std::string output_of(const Job& job) {
    return with_copy_number(planned_output_path(*job.settings, job.input), job.copy_number);
}

// Under the lock: the output name a job holds while it waits or runs, as the file system tells names apart.
std::string output_key(const Queue& q, const Job& job) { return name_key(output_of(job), q.name_case); }

void release_output(Queue& q, const Job& job) {
    if (job.refusal == refusal_none) q.taken_outputs.erase(output_key(q, job));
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
    for (const Job& job : q.waiting) {
        release_output(q, job);
        q.pending.erase(key_of(job));
    }
    q.waiting.clear();
    q.status.waiting_pixels = 0;
    q.status.waiting_unsized = 0;
}

// Under the lock: a job joins or leaves the work still to do, which the time left is worked out from.
void count_waiting(QueueStatus& s, const Job& job, int sign) {
    if (job.pixels < 0)
        s.waiting_unsized += sign;
    else
        s.waiting_pixels += sign * job.pixels;
}

// Under the lock: the running job no longer blocks the same work from being queued.
void forget_running(Queue& q) {
    if (!q.running_key.empty()) q.pending.erase(q.running_key);
    q.running_key.clear();
}

// Under the lock: drops what waits, flags the running job, and closes the batch the window shows. The same
// picture dropped again right after a cancel is new work, even while the cancelled run is still ending.
void cancel_locked(Queue& q) {
    forget_waiting(q);
    forget_running(q);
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
    s.current_pixels = job.pixels;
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

// The device stays shown from one job to the next: the next up-scaler names its own only after a moment.
void note_device(const std::string& device) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.running_batch != q.batch || device.empty()) return;
    q.status.device = device;
    changed(q);
}

// A device is logged when it differs from the one the log named last: a batch on one GPU gives one line, and a
// run that left the GPU for the processor is noted with why.
void log_device(Queue& q, const Job& job, const JobResult& result) {
    if (result.device.empty() || result.device == q.logged_device) return;
    q.logged_device = result.device;
    log_append(job.settings->start_dir, job.input, "device: " + result.device);
}

// Under the lock: where the result went, and what its run tells of the speed.
void note_converted(QueueStatus& s, const Job& job) {
    ++s.converted;
    const std::string folder = folder_of(output_of(job));
    if (job.settings->output == 0) {
        if (s.beside_inputs++ == 0)
            s.beside_folder = folder;
        else if (folder != s.beside_folder)
            s.beside_one_folder = false;
    } else if (s.in_output_folder++ == 0) {
        s.output_folder = folder;
    }
    if (job.pixels > 0) {
        s.converted_pixels += job.pixels;
        ++s.sized_converted;
        s.converted_ms += steady_ms() - s.started_ms;
    }
}

void note_failed(QueueStatus& s, const Job& job, const JobResult& result) {
    ++s.failed;
    s.has_failure = true;
    s.failure_input = job.input;
    s.failure_kind = result.failure;
    s.failure_cause = job.refusal != refusal_none ? refusal_cause(job.refusal)
                                                  : failure_cause_of(result.failure, result.failure_said);
    s.failure_reason = result.reason;
    s.failure_ms = steady_ms();
    s.log_file = log_path(job.settings->start_dir);
    if (s.failed > 1) return;
    s.first_failure_input = s.failure_input;
    s.first_failure_cause = s.failure_cause;
    s.first_failure_reason = s.failure_reason;
}

// Under the lock: a result the up-scaler put at a numbered copy (a file had appeared at its name) must not be
// replaced by a waiting job that holds that copy's name: that job takes the next name no job holds.
void move_off_result(Queue& q, const JobResult& result) {
    const std::string key = name_key(result.output_path, q.name_case);
    if (result.output_path.empty() || q.taken_outputs.count(key) == 0) return;
    for (Job& waiting : q.waiting) {
        if (waiting.refusal != refusal_none || output_key(q, waiting) != key) continue;
        const std::string plain = planned_output_path(*waiting.settings, waiting.input);
        int n = std::max(2, waiting.copy_number + 1);
        while (q.taken_outputs.count(name_key(with_copy_number(plain, n), q.name_case)) != 0) ++n;
        q.taken_outputs.erase(key);
        waiting.copy_number = n;
        q.taken_outputs.insert(output_key(q, waiting));
        return;
    }
}

void note_end(Queue& q, const Job& job, const JobResult& result) {
    if (q.running_batch == q.batch) forget_running(q);
    // Its name is free again however the job ended: a later drop of the same picture replaces the file, as it
    // would after a restart, instead of writing " (2)" beside it.
    release_output(q, job);
    move_off_result(q, result);
    if (q.running_batch != q.batch) return;
    // running stays set until the next job starts or the batch ends, so the window does not flicker between jobs.
    QueueStatus& s = q.status;
    if (result.failure == job_ok) note_converted(s, job);
    if (result.failure != job_ok && result.failure != job_cancelled) note_failed(s, job, result);
    if (q.waiting.empty() && q.hold_batch) s.running = false;  // nothing runs while the rest of the drop comes
    changed(q);
    if (q.waiting.empty() && !q.hold_batch) end_batch(q, false);
}

JobResult run_one(Queue& q, const Job& job) {
    JobResult result;
    if (job.refusal != refusal_none) {
        result.failure = job_refused;
        result.reason = job.unreadable ? *job.unreadable : refusal_reason(job.refusal);
        log_append(job.settings->start_dir, job.input, result.reason);
        return result;
    }
    ConversionPlan plan = plan_conversion(*job.settings, job.input);
    set_output_path(&plan, with_copy_number(plan.output_path, job.copy_number));
    result = run_job(plan, job.settings->start_dir, &q.cancel_running, note_progress, note_device);
    log_device(q, job, result);
    if (result.failure != job_ok && result.failure != job_cancelled)
        log_append(job.settings->start_dir, job.input, result.reason);
    if (!result.note.empty()) log_append(job.settings->start_dir, job.input, result.note);
    return result;
}

// Under the lock: the worker returns, and says so to queue_stop unless it was left behind.
void worker_returns(Queue& q, uint64_t id) {
    if (id != q.worker_id) return;
    q.worker_ended = true;
    q.ended.notify_all();
}

void worker_main(uint64_t id) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        q.wake.wait(lock, [&q, id] { return q.stopping || id != q.worker_id || !q.waiting.empty(); });
        if (q.stopping || id != q.worker_id) return worker_returns(q, id);
        Job job = std::move(q.waiting.front());
        q.waiting.pop_front();
        count_waiting(q.status, job, -1);
        q.cancel_running = false;
        q.job_running = true;
        q.running_batch = q.batch;
        q.running_key = key_of(job);
        note_start(q, job);
        lock.unlock();
        JobResult result = run_one(q, job);
        lock.lock();
        if (id != q.worker_id) return;  // left behind by queue_stop: the queue belongs to another worker
        q.job_running = false;
        note_end(q, job, result);
    }
}

}  // namespace

int64_t steady_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Under the lock: the job joins the batch the window shows, starting a new one when the queue was idle.
void add_job(Queue& q, Job job) {
    q.pending.insert(key_of(job));
    QueueStatus& s = q.status;
    if (!s.busy) {  // the first job of a new batch
        ++q.batch;
        uint64_t generation = s.generation;
        s = QueueStatus();
        s.generation = generation;
        s.busy = true;
    }
    ++s.batch_total;
    count_waiting(s, job, +1);
    changed(q);
    q.waiting.push_back(std::move(job));
    if (!q.worker.joinable()) {
        q.worker_ended = false;
        q.worker = std::thread(worker_main, ++q.worker_id);
    }
    q.wake.notify_one();
}

std::shared_ptr<const ConversionSettings> shared_settings(Queue& q, const ConversionSettings& settings) {
    if (!q.last_settings || !same_settings(*q.last_settings, settings))
        q.last_settings = std::make_shared<const ConversionSettings>(settings);
    return q.last_settings;
}

// A refused input takes no output name: it never writes one.
QueueOutcome queue_refusal(const ConversionSettings& settings, const std::string& path, Refusal refusal,
                           const std::string& unreadable) {
    FileIdentity identity = file_stamp(path).identity;
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    // A refusal takes its turn at once: no time of the batch is left for it.
    Job job{path, shared_settings(q, settings), identity, 0, refusal, nullptr, 0};
    if (!unreadable.empty()) job.unreadable = std::make_shared<const std::string>(unreadable);
    if (q.pending.count(key_of(job)) != 0) return queue_duplicate;
    add_job(q, std::move(job));
    return queue_refused;
}

bool is_pending(const ConversionSettings& settings, const std::string& input) {
    std::string key = job_key(settings, input, file_stamp(input).identity);
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.pending.count(key) != 0;
}

// Pictures the user chose not to convert count in the batch they came with; with no batch going on (every picture
// of the drop was declined) they make a batch of their own, ended at once, so the window still says so.
void note_skipped(int count) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.status.busy) {
        q.status.skipped += count;
        changed(q);
        return;
    }
    uint64_t generation = q.status.generation;
    q.status = QueueStatus();
    q.status.generation = generation;
    q.status.skipped = count;
    end_batch(q, false);
}

Refusal refusal_of(AdmissionCheck check, const std::string& absolute) {
    if (check == admit_skip_not_a_file) return refusal_not_a_file;
    const PathFacts facts = path_facts(absolute);
    return facts.kind == path_file && facts.size == 0 ? refusal_empty : refusal_not_an_image;
}

}  // namespace

std::string queue_job(const ConversionSettings& settings, const std::string& absolute_path, int64_t pixels) {
    std::string plain = planned_output_path(settings, absolute_path);
    std::string output = plain;
    FileIdentity identity = file_stamp(absolute_path).identity;
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    Job job{absolute_path, shared_settings(q, settings), identity, 0, refusal_none, nullptr, pixels < 0 ? -1 : pixels};
    if (q.pending.count(key_of(job)) != 0) return "";
    for (int n = 2; q.taken_outputs.count(name_key(output, q.name_case)) != 0; ++n) {
        job.copy_number = n;
        output = with_copy_number(plain, n);
    }
    q.taken_outputs.insert(name_key(output, q.name_case));
    add_job(q, std::move(job));
    return output;
}

QueueOutcome queue_image(const ConversionSettings& settings, const std::string& path,
                         const LargeImageQuestion& question) {
    std::string absolute, unreadable;
    int64_t pixels = -1;
    AdmissionCheck check = check_admission(settings, path, &absolute, &unreadable, &pixels);
    if (check == admit_skip_not_a_file || check == admit_skip_not_an_image)
        return queue_refusal(settings, absolute.empty() ? path : absolute, refusal_of(check, absolute), unreadable);
    // The question is not asked again for a picture whose first drop is still waiting.
    if (check == admit_ask_first && is_pending(settings, absolute)) return queue_duplicate;
    if (check == admit_ask_first && ask_large_image_question(question) == 0) {
        note_skipped(1);
        return queue_declined;
    }
    return queue_job(settings, absolute, pixels).empty() ? queue_duplicate : queue_added;
}

QueueOutcome queue_image_of_drop(const ConversionSettings& settings, const std::string& path, HeldImages* held) {
    std::string absolute, unreadable;
    int64_t pixels = -1;
    AdmissionCheck check = check_admission(settings, path, &absolute, &unreadable, &pixels);
    if (check == admit_skip_not_a_file || check == admit_skip_not_an_image)
        return queue_refusal(settings, absolute.empty() ? path : absolute, refusal_of(check, absolute), unreadable);
    if (check == admit_now) return queue_job(settings, absolute, pixels).empty() ? queue_duplicate : queue_added;
    if (is_pending(settings, absolute)) return queue_duplicate;
    if (!held->keys.insert(job_key(settings, absolute, file_stamp(absolute).identity)).second) return queue_duplicate;
    held->images.push_back({absolute, settings, pixels});
    return queue_held;
}

int queue_held_images(HeldImages* held, bool convert) {
    int queued = 0;
    for (const HeldImage& h : held->images)
        if (convert && !queue_job(h.settings, h.path, h.pixels).empty()) ++queued;
    if (!convert && !held->images.empty()) note_skipped(static_cast<int>(held->images.size()));
    *held = HeldImages();
    return queued;
}

void queue_set_name_case(NameCase rule) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.name_case = rule;
}

void queue_hold_batch(bool hold) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.hold_batch = hold;
    if (!hold && q.status.busy && q.waiting.empty() && !q.job_running) end_batch(q, false);
}

void queue_cancel() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    cancel_locked(q);
}

void queue_stop() {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    cancel_locked(q);
    q.stopping = true;
    q.wake.notify_one();
    if (q.worker.joinable()) {
        bool ended =
            q.ended.wait_for(lock, std::chrono::milliseconds(queue_stop_wait_ms), [&q] { return q.worker_ended; });
        if (ended) {
            lock.unlock();
            q.worker.join();
            lock.lock();
        } else {
            // Whatever holds it, it must not hold the program's end: it is left to the process's exit.
            q.worker.detach();
            ++q.worker_id;
            q.job_running = false;
        }
    }
    q.stopping = false;
}

QueueStatus queue_status() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.status;
}

void queue_dismiss_summary() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.status.busy || !q.status.batch_finished) return;
    q.status.batch_finished = false;
    changed(q);
}

void queue_note_nothing_found(const std::string& folder) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.status.busy) return;
    uint64_t generation = q.status.generation;
    q.status = QueueStatus();
    q.status.generation = generation;
    q.status.nothing_found = true;
    q.status.nothing_found_folder = folder;
    end_batch(q, false);
}

bool queue_wait_idle(int timeout_ms) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    return q.idle.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&q] { return !q.status.busy; });
}
