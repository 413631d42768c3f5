// The queue against a scripted stand-in up-scaler: order, settings taken at queue time, failures named and logged
// without stopping the queue, cancel with jobs waiting, temporary files removed but other files kept, unique names,
// unreadable inputs counted and logged as failures, the same drop queued once.
#include "convert/conversion_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include "convert/event_log.h"
#include "platform/services.h"
#include "test_support/file_bytes.h"
#include "test_support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// A newline ends a line and does not start another, so a text that closes with one gives no empty
// last entry, while a blank line in the middle is kept. The tests rely on this when they compare
// the number of entries with the number of runs or log lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at each tab and keeps empty fields, so n tabs give n + 1 fields: "a\t\tb" becomes "a", ""
// and "b". The tests index by position, and a run without a noise level has an empty field that
// must not shift the ones after it.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
        fields.push_back(line.substr(from, tab - from));
    // What follows the last tab is a field even when it is empty; a line without tabs comes back
    // whole as one field.
    fields.push_back(line.substr(from));
    return fields;
}

// Polls a fresh copy of the status every 5 ms, so the condition runs outside the queue's lock. A
// state that lasts less than a poll can be missed, which is why the scripts sleep where a test
// wants to see a job running. Returns false on timeout, without a last look after the deadline.
bool wait_for(const std::function<bool(const QueueStatus&)>& done, int timeout_ms = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        if (done(queue_status())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Both halves are needed: a status that has seen no batch is not busy either, but has
// batch_finished false. It is sound right after queue_job too, because the first job of a batch
// resets the status before that call returns, so the end of an earlier batch cannot be mistaken
// for this one.
bool batch_over(const QueueStatus& s) { return !s.busy && s.batch_finished; }

struct OutputNameCase {
    const char* fault;
    std::string input;
    int output_mode;
    std::string output;
};

class ConversionQueue : public StartFolderTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_start_folder("queue_test", TEST_UPSCALER));
        settings.cpu_count = 8;
        settings.caution = 1;
    }

    void TearDown() override {
        queue_stop();
        StartFolderTest::TearDown();
    }

    // An input whose lines steer the stand-in up-scaler.
    std::string picture(const std::string& name, const std::string& script = "") {
        // The content is a script or nothing, not a real image. That works because queue_job does
        // no admission check; a test that goes through queue_image needs a real header instead.
        // Calling this again with the same name replaces the script.
        std::string path = pics + "/" + name;
        // The name may contain a folder, as in "p/q.gif".
        fs::create_directories(fs::path(path).parent_path());
        write_file(path, script);
        return path;
    }

    // A script that keeps its job running until release(gate): the jobs queued meanwhile are queued while work
    // goes on, however slowly a loaded machine lets this thread queue them.
    std::string held_until(const std::string& gate) { return "wait-for " + root + "/" + gate; }
    void release(const std::string& gate) { write_file(root + "/" + gate, ""); }

    // Queues each input while the first one's job holds the worker, so that the rest wait, each told its output
    // name; then lets the batch run out.
    void queue_behind_the_first(const std::vector<OutputNameCase>& cases) {
        for (const OutputNameCase& c : cases) {
            write_file(c.input, &c == &cases[0] ? held_until("go") : "");
            settings.output = c.output_mode;
            EXPECT_EQ(queue_job(settings, c.input), c.output) << c.fault;
        }
        release("go");
        ASSERT_TRUE(wait_for(batch_over));
    }

    std::vector<std::vector<std::string>> runs() {
        std::vector<std::vector<std::string>> all;
        for (const std::string& line : lines_of(read_file(start + "/runs"))) all.push_back(fields_of(line));
        return all;
    }
};

// The numbers go into the settings, the strings are what the up-scaler must be told. Noise 2 with
// size 1 gives "noise_scale", level "2" and ratio "1.5"; noise 0 gives "scale" with an empty
// level. On 8 processors core 0, 1 and 2 give 4, 7 and 8 threads.
struct SnapshotCase {
    const char* fault;
    int32_t noise, size, core;
    const char* mode;
    const char* threads;
    const char* ratio;
    const char* level;
};

TEST_F(ConversionQueue, JobsRunInOrderWithTheSettingsOfTheirDrop) {
    const std::vector<SnapshotCase> cases = {
        {"the first drop's settings", 0, 3, 0, "scale", "4", "2.0", ""},
        {"a change between drops applies to the next drop", 2, 1, 2, "noise_scale", "8", "1.5", "2"},
        {"a job queued while others wait keeps its own settings", 1, 0, 1, "noise", "7", "1.0", "1"},
        {"settings the same as two drops ago are still right", 0, 3, 0, "scale", "4", "2.0", ""},
    };
    // The first job holds the worker, so every later one is queued while work is going on.
    std::vector<std::string> inputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        settings.noise = cases[i].noise;
        settings.size = cases[i].size;
        settings.core = cases[i].core;
        inputs.push_back(picture("p" + std::to_string(i) + ".jpg", i == 0 ? held_until("go") : ""));
        queue_job(settings, inputs.back());
    }
    settings.noise = 1;  // a change after the last drop must reach no job
    release("go");
    ASSERT_TRUE(wait_for(batch_over));

    std::vector<std::vector<std::string>> ran = runs();
    ASSERT_EQ(ran.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const SnapshotCase& c = cases[i];
        EXPECT_EQ(ran[i][0], inputs[i]) << "first in, first out: " << c.fault;
        EXPECT_EQ(ran[i][1], c.mode) << c.fault;
        EXPECT_EQ(ran[i][2], c.threads) << c.fault;
        EXPECT_EQ(ran[i][3], c.ratio) << c.fault;
        EXPECT_EQ(ran[i][4], c.level) << c.fault;
    }
    QueueStatus s = queue_status();
    EXPECT_EQ(s.converted, 4);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.batch_total, 4);
    EXPECT_FALSE(s.batch_cancelled);
}

// Settings alike in all but the program's folder are other settings: a job queued after the folder changed
// must not run the up-scaler of the job before it.
TEST_F(ConversionQueue, EachJobRunsTheUpscalerOfItsOwnProgramFolder) {
    const std::string program = root + "/program";
    fs::create_directories(program + "/mirelo-converter");
    fs::copy_file(TEST_UPSCALER, program + "/mirelo-converter/mirelo-converter_x64");
    const std::string in_start = picture("start.jpg", held_until("go"));
    queue_job(settings, in_start);
    settings.program_dir = program;
    const std::string in_program = picture("program.jpg");
    queue_job(settings, in_program);
    release("go");
    ASSERT_TRUE(wait_for(batch_over));

    std::vector<std::vector<std::string>> ran = runs();
    ASSERT_EQ(ran.size(), 1u) << "the start directory's up-scaler ran the other folder's job too";
    EXPECT_EQ(ran[0][0], in_start);
    std::vector<std::string> ran_in_program = lines_of(read_file(program + "/runs"));
    ASSERT_EQ(ran_in_program.size(), 1u) << "the program folder's up-scaler did not run";
    EXPECT_EQ(fields_of(ran_in_program[0])[0], in_program);
}

struct FailureCase {
    const char* fault;
    std::string script;
    JobFailure kind;
    std::string reason;
};

TEST_F(ConversionQueue, FailuresAreNamedLoggedAndTheQueueGoesOn) {
    const std::vector<FailureCase> cases = {
        {"a nonzero status without words is shown as the status", "no-output\nexit 3", job_exit_status,
         "exit status 3"},
        {"the up-scaler's own last words beat the bare status",
         "stderr loading model\nstderr model file is damaged\n\nexit 1", job_exit_status, "model file is damaged"},
        {"a crash is named by its signal", "stderr half done\nraise 11", job_crashed,
         "the up-scaler crashed (segmentation fault, SIGSEGV)"},
        {"status 0 without an output file is no success", "no-output", job_no_output, "no output file"},
        {"a job after the failures still runs and succeeds", "", job_ok, ""},
    };
    // One batch: the first job waits until all are queued.
    std::vector<std::string> inputs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string hold = i == 0 ? held_until("go") + "\n" : "";
        inputs.push_back(picture("f" + std::to_string(i) + ".jpg", hold + cases[i].script));
        queue_job(settings, inputs.back());
    }
    release("go");
    ASSERT_TRUE(wait_for(batch_over));

    EXPECT_EQ(runs().size(), cases.size()) << "every job ran, none skipped after a failure";
    QueueStatus s = queue_status();
    EXPECT_EQ(s.converted, 1);
    EXPECT_EQ(s.failed, 4);
    EXPECT_TRUE(s.has_failure);
    EXPECT_EQ(s.failure_input, inputs[3]) << "the status shows the latest failure";
    EXPECT_EQ(s.failure_kind, job_no_output);
    EXPECT_LE(s.finished_ms, steady_ms());

    std::vector<std::string> logged = lines_of(read_file(log_path(start)));
    ASSERT_EQ(logged.size(), 4u) << "one log line per failure, none for the success";
    for (size_t i = 0; i < 4; ++i) {
        std::vector<std::string> f = fields_of(logged[i]);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[1], inputs[i]) << cases[i].fault;
        EXPECT_EQ(f[2], cases[i].reason) << cases[i].fault;
    }
    EXPECT_EQ(fs::exists(pics + "/f2(scale)(x2.0).png"), false) << "a crashed run's new file is a partial picture";
}

TEST_F(ConversionQueue, TheDeviceIsShownAsItIsNamedAndLoggedWhenItChanges) {
    // Faults guarded: the up-scaler's device line not reaching the progress area while it runs; every job logging
    // the same device; a device line taken for the up-scaler's last words when it fails.
    const std::string gpu = "GPU-A (OpenCL)";
    const std::string left = "processor, AMD EPYC, 2 threads; the OpenCL device GPU-A is not used: it failed: lost";
    const std::string first = picture("d0.jpg", "stderr device: " + gpu + "\n" + held_until("go"));
    const std::string second = picture("d1.jpg", "stderr device: " + gpu);
    const std::string third = picture("d2.jpg", "stderr disk full\nstderr device: " + left + "\nno-output\nexit 1");
    for (const std::string& input : {first, second, third}) queue_job(settings, input);
    EXPECT_TRUE(wait_for([&](const QueueStatus& s) {
        return s.running && s.current_input == first && s.device == gpu;
    })) << "the device is not shown while its job runs";
    release("go");
    ASSERT_TRUE(wait_for(batch_over));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.device, left) << "the latest device is not the one kept";
    EXPECT_EQ(s.failure_reason, "disk full") << "a device line passed for the up-scaler's last words";

    std::vector<std::string> logged = lines_of(read_file(log_path(start)));
    ASSERT_EQ(logged.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {first, "device: " + gpu}, {third, "device: " + left}, {third, "disk full"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        std::vector<std::string> f = fields_of(logged[i]);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[1], expected[i].first) << i;
        EXPECT_EQ(f[2], expected[i].second) << i;
    }
}

TEST_F(ConversionQueue, MissingUpscalerIsNamedAndTheNextDropRuns) {
    fs::remove_all(start + "/mirelo-converter");
    std::string a = picture("a.jpg");
    queue_job(settings, a);
    ASSERT_TRUE(wait_for(batch_over));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.failure_kind, job_not_started);
    EXPECT_EQ(s.failure_reason, "mirelo-converter/mirelo-converter_x64 not found");
    EXPECT_NE(read_file(log_path(start)).find("\tmirelo-converter/mirelo-converter_x64 not found\n"),
              std::string::npos);

    install_stand_in(TEST_UPSCALER);
    queue_job(settings, picture("b.jpg"));
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return batch_over(st) && st.converted == 1; }));
    EXPECT_EQ(queue_status().failed, 0) << "a new batch counts from zero";
}

struct CancelCase {
    const char* fault;
    std::string script;   // of the job running at cancel time
    bool existed_before;  // its output file was there before the run
    bool output_after;    // the output file is there after the cancel
    // The limit tells the two ways of ending apart: 1500 ms is below the 2 s grace time, so those
    // runs must have ended on SIGTERM, while 2900 ms leaves room for the 2 s and the SIGKILL that
    // follows.
    int max_ms;           // cancel and stop together take at most this long
};

TEST_F(ConversionQueue, CancelEndsTheRunEmptiesTheQueueAndRemovesOnlyPartialOutput) {
    const std::vector<CancelCase> cases = {
        {"the temporary file the run began must go", "temp\nprogress 1 4\nsleep 30000", false, false, 1500},
        {"a file that was there before the run is never removed", "progress 1 4\npartial\nsleep 30000", true, true,
         1500},
        {"an up-scaler that ignores SIGTERM is killed after 2 s", "ignore-term\ntemp\nprogress 1 4\nsleep 30000", false,
         false, 2900},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const CancelCase& c = cases[i];
        fs::remove(start + "/runs");
        std::string running = picture("c" + std::to_string(i) + ".jpg", c.script);
        std::string output = pics + "/c" + std::to_string(i) + "(scale)(x2.0).png";
        if (c.existed_before) write_file(output, "older result");
        queue_job(settings, running);
        std::string waiting = picture("w" + std::to_string(i) + ".jpg");
        queue_job(settings, waiting);
        queue_job(settings, picture("v" + std::to_string(i) + ".jpg"));
        ASSERT_TRUE(wait_for([](const QueueStatus& s) { return s.running && s.progress_known; })) << c.fault;

        QueueStatus s = queue_status();
        EXPECT_EQ(s.current_input, running) << c.fault;
        EXPECT_EQ(s.current_number, 1) << c.fault;
        EXPECT_EQ(s.batch_total, 3) << c.fault;
        EXPECT_EQ(s.progress_done, 1) << c.fault;
        EXPECT_EQ(s.progress_total, 4) << c.fault;

        auto t0 = std::chrono::steady_clock::now();
        queue_cancel();
        s = queue_status();
        EXPECT_FALSE(s.busy) << "Cancel greys out at once: " << c.fault;
        EXPECT_TRUE(s.batch_cancelled) << c.fault;
        queue_stop();  // waits for the worker, so the child is gone
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, c.max_ms) << c.fault;

        EXPECT_EQ(runs().size(), 1u) << "the waiting jobs never ran: " << c.fault;
        EXPECT_EQ(fs::exists(output), c.output_after) << c.fault;
        for (const fs::directory_entry& e : fs::directory_iterator(pics))
            EXPECT_NE(e.path().extension(), ".part") << "a temporary file left: " << e.path() << ": " << c.fault;
        EXPECT_FALSE(fs::exists(pics + "/w" + std::to_string(i) + "(scale)(x2.0).png")) << c.fault;
        EXPECT_FALSE(fs::exists(log_path(start))) << "a cancel is no failure: " << c.fault;
    }
    // The queue works again after a cancel, with the name of the cancelled waiting job free again.
    std::string again = queue_job(settings, pics + "/w0.jpg");
    EXPECT_EQ(again, pics + "/w0(scale)(x2.0).png");
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(queue_status().converted, 1);
    EXPECT_FALSE(queue_status().batch_cancelled);
}

TEST_F(ConversionQueue, AResultPutBesideAFileSavedMeanwhileIsLogged) {
    // Fault guarded: the result of a job whose output name a person took during the run went to a numbered copy
    // without a word anywhere.
    const std::string input = picture("n.jpg", held_until("saved") + "\noutput-copy 2");
    const std::string output = queue_job(settings, input);
    ASSERT_TRUE(wait_for([](const QueueStatus& s) { return s.running; }));
    write_file(output, "a person's file");
    release("saved");
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(queue_status().converted, 1);
    EXPECT_EQ(read_file(output), "a person's file");
    std::vector<std::string> logged = lines_of(read_file(log_path(start)));
    ASSERT_EQ(logged.size(), 1u);
    std::vector<std::string> f = fields_of(logged[0]);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[1], input);
    EXPECT_EQ(f[2], "a file appeared at " + output + " while it was converted and is kept; the result is " +
                        with_copy_number(output, 2));
}

TEST_F(ConversionQueue, AResultAtANumberedCopyIsNotReplacedByTheJobThatHoldsThatName) {
    // Fault guarded: a.jpg and a.png both make a(scale)(x2.0).png, so the second waits holding " (2)"; a person saves
    // a file at the first's name while it runs, and its result goes to " (2)", which the second job then replaced.
    const std::string first = picture("a.jpg", held_until("saved") + "\noutput-copy 2");
    const std::string second = picture("a.png");
    const std::string output = queue_job(settings, first);
    EXPECT_EQ(queue_job(settings, second), with_copy_number(output, 2));
    ASSERT_TRUE(wait_for([](const QueueStatus& s) { return s.running; }));
    write_file(output, "a person's file");
    release("saved");
    ASSERT_TRUE(wait_for(batch_over));
    std::vector<std::vector<std::string>> ran = runs();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[1][0], second);
    EXPECT_EQ(ran[1][5], with_copy_number(output, 3)) << "the second job wrote over the first's result";
    EXPECT_EQ(read_file(output), "a person's file");
}

TEST_F(ConversionQueue, TwoJobsOfOneRunNeverShareAnOutputName) {
    fs::create_directories(pics + "/one");
    fs::create_directories(pics + "/two");
    const std::vector<OutputNameCase> cases = {
        {"the first job gets the plain name", pics + "/cat.jpg", 0, pics + "/cat(scale)(x2.0).png"},
        {"cat.png would overwrite cat.jpg's result", pics + "/cat.png", 0, pics + "/cat(scale)(x2.0) (2).png"},
        {"a third one counts on", pics + "/cat.bmp", 0, pics + "/cat(scale)(x2.0) (3).png"},
        {"a fourth one still counts on", pics + "/cat.tif", 0, pics + "/cat(scale)(x2.0) (4).png"},
        {"one name in the output folder", pics + "/one/IMG_0001.JPG", 1, start + "/output/IMG_0001(scale)(x2.0).png"},
        {"the same name from another folder", pics + "/two/IMG_0001.JPG", 1,
         start + "/output/IMG_0001(scale)(x2.0) (2).png"},
    };
    // The first job runs until all are queued: a name is held only while its job waits or runs.
    ASSERT_NO_FATAL_FAILURE(queue_behind_the_first(cases));
    std::vector<std::vector<std::string>> ran = runs();
    ASSERT_EQ(ran.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ran[i][5], cases[i].output) << "the up-scaler is told the same name: " << cases[i].fault;
        EXPECT_EQ(read_file(cases[i].output), "png") << cases[i].fault;
    }
}

TEST_F(ConversionQueue, AdmissionAsksOnlyForLargeImagesAndNoLeavesTheImageOut) {
    // A binary PBM header: the smallest image the header probe reads.
    auto pbm = [](int w, int h) {
        return "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::string(size_t((w + 7) / 8) * h, '\0');
    };
    write_file(pics + "/big.pbm", pbm(512, 512));
    write_file(pics + "/small.pbm", pbm(512, 511));
    write_file(pics + "/text.jpg", "not an image");
    settings.caution = 0;
    std::string absolute;
    struct Case {
        const char* fault;
        std::string path;
        AdmissionCheck check;
    };
    const std::vector<Case> cases = {
        {"512x512 needs the question", pics + "/big.pbm", admit_ask_first},
        {"one row less goes straight in", pics + "/small.pbm", admit_now},
        {"a file that is no image is left out", pics + "/text.jpg", admit_skip_not_an_image},
        {"a folder is not a job", pics, admit_skip_not_a_file},
        {"a missing file is not a job", pics + "/gone.jpg", admit_skip_not_a_file},
    };
    for (const Case& c : cases) EXPECT_EQ(check_admission(settings, c.path, &absolute), c.check) << c.fault;

    const LargeImageQuestion answered_no = {"Warning", "Large",
                                            [](const std::string&, const std::string&) { return 0; }};
    EXPECT_EQ(queue_image(settings, pics + "/big.pbm", answered_no), queue_declined);
    EXPECT_EQ(queue_image(settings, pics + "/small.pbm", answered_no), queue_added);
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(runs().size(), 1u) << "No leaves that image out, and the rest goes on";
}

// A binary PBM: the smallest image the header probe reads.
std::string pbm(int w, int h) {
    return "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + std::string(size_t((w + 7) / 8) * h, '\0');
}

struct RefusalCase {
    const char* fault;
    std::string name;     // under pics; "" for the pictures folder itself
    std::string content;  // written first unless it is "-"
    QueueOutcome outcome;
    std::string reason;  // logged; "" for a job that converts
};

TEST_F(ConversionQueue, EveryInputNotConvertedIsCountedAndLoggedWithItsReason) {
    settings.caution = 0;  // the default: the header is read at admission
    const std::vector<RefusalCase> cases = {
        {"a 0-byte picture vanished without a count or a line", "a_zero.png", "", queue_refused, "empty file"},
        {"a text file named .jpg vanished without a count or a line", "b_text.jpg", "not a picture\n", queue_refused,
         "not a readable image"},
        {"the good picture beside them still converts", "c_good.pbm", pbm(8, 8), queue_added, ""},
        {"a picture gone before its turn vanished too", "d_gone.png", "-", queue_refused,
         "not a regular file (missing, a folder or a device)"},
    };
    std::vector<std::string> inputs;
    // As the window does while a drop is admitted: a refusal ends at once, and must not end the batch with it.
    queue_hold_batch(true);
    for (const RefusalCase& c : cases) {
        inputs.push_back(pics + "/" + c.name);
        if (c.content != "-") write_file(inputs.back(), c.content);
        EXPECT_EQ(queue_image(settings, inputs.back(), {"Warning", "Large"}), c.outcome) << c.fault;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the worker is done with it by now
    }
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.converted + st.failed == 4; }));
    EXPECT_TRUE(queue_status().busy) << "a held batch ended with the drop still coming";
    EXPECT_FALSE(queue_status().running) << "nothing runs while the batch waits for the rest of the drop";
    queue_hold_batch(false);
    ASSERT_TRUE(wait_for(batch_over));

    QueueStatus s = queue_status();
    EXPECT_EQ(s.converted, 1) << "1 converted";
    EXPECT_EQ(s.failed, 3) << "every input not converted counts as failed, whatever the caution setting";
    EXPECT_EQ(s.batch_total, 4);
    EXPECT_EQ(runs().size(), 1u) << "the up-scaler is started only for the readable picture";
    std::vector<std::string> logged = lines_of(read_file(log_path(start)));
    ASSERT_EQ(logged.size(), 3u);
    size_t line = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].reason.empty()) continue;
        std::vector<std::string> f = fields_of(logged[line++]);
        ASSERT_EQ(f.size(), 3u);
        EXPECT_EQ(f[1], inputs[i]) << cases[i].fault;
        EXPECT_EQ(f[2], cases[i].reason) << cases[i].fault;
    }
    EXPECT_EQ(s.failure_kind, job_refused);
}

struct DuplicateCase {
    const char* fault;
    std::string name;
    int32_t noise;
    bool queued;
};

TEST_F(ConversionQueue, TheSameFileDroppedAgainWhileItWaitsOrRunsIsQueuedOnce) {
    picture("same.jpg", held_until("same"));
    picture("other.jpg");
    const std::vector<DuplicateCase> cases = {
        {"the first drop", "same.jpg", 0, true},
        {"dropped again while it runs was converted again, to \" (2).png\"", "same.jpg", 0, false},
        {"another file in the same drop", "other.jpg", 0, true},
        {"dropped again while it waits was converted again", "other.jpg", 0, false},
        {"a third time", "same.jpg", 0, false},
        {"with other settings it is other work", "same.jpg", 2, true},
    };
    ASSERT_FALSE(queue_job(settings, pics + "/" + cases[0].name).empty());
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.running; })) << "the first job runs";
    for (size_t i = 1; i < cases.size(); ++i) {
        settings.noise = cases[i].noise;
        EXPECT_EQ(queue_job(settings, pics + "/" + cases[i].name).empty(), !cases[i].queued) << cases[i].fault;
    }
    release("same");
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(runs().size(), 3u);
    EXPECT_EQ(queue_status().batch_total, 3) << "a drop not queued is not counted";
    EXPECT_FALSE(fs::exists(pics + "/same(scale)(x2.0) (2).png"));

    // Once done, the same file is work again, and its result is replaced: its name was given back.
    settings.noise = 0;
    EXPECT_EQ(queue_job(settings, pics + "/same.jpg"), pics + "/same(scale)(x2.0).png");
    ASSERT_TRUE(wait_for(batch_over));
    // The same through the whole admission: a drop while its first one waits is neither asked about nor run.
    write_file(pics + "/big.pbm", pbm(512, 512));
    settings.caution = 0;
    static int asked = 0;
    asked = 0;
    const LargeImageQuestion counted = {"Warning", "Large",
                                        [](const std::string&, const std::string&) { return ++asked, 1; }};
    picture("hold.jpg", held_until("hold"));
    queue_job(settings, pics + "/hold.jpg");
    EXPECT_EQ(queue_image(settings, pics + "/big.pbm", counted), queue_added);
    EXPECT_EQ(queue_image(settings, pics + "/big.pbm", counted), queue_duplicate);
    release("hold");
    EXPECT_EQ(asked, 1) << "the large-image question is not asked again for the same waiting picture";
    ASSERT_TRUE(wait_for(batch_over));
}

TEST_F(ConversionQueue, AfterACancelTheSameFileCanBeQueuedAgainAtOnce) {
    std::string slow = picture("slow.jpg", "ignore-term\nprogress 1 4\nsleep 30000");
    queue_job(settings, slow);
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.running && st.progress_known; }));
    // The cancel forgets the running job's key at once but not its output name, which is freed
    // when the run has really ended. The new drop is therefore accepted, and may be given a
    // numbered name; only its acceptance is checked.
    queue_cancel();
    // The cancelled run is still ending (it ignores SIGTERM for 2 s), yet the drop is new work.
    EXPECT_FALSE(queue_job(settings, slow).empty()) << "a cancelled drop must not block the next one";
    // Cancels the second job as well, whose script would otherwise sleep for 30 s.
    queue_stop();
}

struct SamePictureCase {
    const char* fault;
    std::string path;
    bool queued;
};

// The picture is known by what it is, not by how the path to it is spelt.
TEST_F(ConversionQueue, OnePictureReachedByManyPathsIsQueuedOnce) {
    picture("p/q.gif", held_until("q"));
    picture("p/r.gif");
    fs::create_directory_symlink(pics + "/p", pics + "/link");
    fs::create_symlink(pics + "/p/q.gif", pics + "/q_link.gif");
    fs::create_hard_link(pics + "/p/q.gif", pics + "/q_hard.gif");
    const std::vector<SamePictureCase> cases = {
        {"the picture itself", pics + "/p/q.gif", true},
        {"through a link to its folder it ran again, over the same output", pics + "/link/q.gif", false},
        {"with ./ in the path it ran again", pics + "/p/./q.gif", false},
        {"with ../ in the path it ran again", pics + "/link/../p/q.gif", false},
        {"through a link to the file it ran again", pics + "/q_link.gif", false},
        {"a second name of the same file ran again", pics + "/q_hard.gif", false},
        {"another picture beside it is other work", pics + "/p/r.gif", true},
    };
    for (const SamePictureCase& c : cases) EXPECT_EQ(!queue_job(settings, c.path).empty(), c.queued) << c.fault;
    release("q");
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(queue_status().batch_total, 2);

    // Once it has run, it is work again, by any of its paths.
    EXPECT_EQ(queue_job(settings, pics + "/link/q.gif"), pics + "/link/q(scale)(x2.0).png");
    ASSERT_TRUE(wait_for(batch_over));
}

struct NameGivenBackCase {
    const char* fault;
    std::string script;  // of the first run
};

// A name is taken only while its job waits or runs: the same drop made later replaces its results, as it does
// after a restart.
TEST_F(ConversionQueue, AnOutputNameIsHeldOnlyWhileItsJobWaitsOrRuns) {
    const std::vector<NameGivenBackCase> cases = {
        {"a converted picture dropped again got \" (2)\"", ""},
        {"a failed job kept its name", "no-output\nexit 3"},
        {"a crashed job kept its name", "raise 11"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string input = picture("n" + std::to_string(i) + ".jpg", cases[i].script);
        std::string plain = pics + "/n" + std::to_string(i) + "(scale)(x2.0).png";
        EXPECT_EQ(queue_job(settings, input), plain) << cases[i].fault;
        ASSERT_TRUE(wait_for(batch_over));
        write_file(input, "");  // now it converts
        EXPECT_EQ(queue_job(settings, input), plain) << cases[i].fault;
        ASSERT_TRUE(wait_for(batch_over));
        EXPECT_EQ(read_file(plain), "png") << cases[i].fault;
        EXPECT_FALSE(fs::exists(pics + "/n" + std::to_string(i) + "(scale)(x2.0) (2).png")) << cases[i].fault;
    }
    // While the first waits or runs, a second picture wanting its name still gets " (2)".
    picture("w.jpg", held_until("w"));
    picture("w.png");
    EXPECT_EQ(queue_job(settings, pics + "/w.jpg"), pics + "/w(scale)(x2.0).png");
    EXPECT_EQ(queue_job(settings, pics + "/w.png"), pics + "/w(scale)(x2.0) (2).png");
    release("w");
    ASSERT_TRUE(wait_for(batch_over));
}

// Windows names ignore case: two outputs spelt apart only by case are one file there, and the second
// overwrote the first while both counted as converted.
TEST_F(ConversionQueue, NamesThatDifferOnlyInCaseAreOneNameWhereTheFileSystemIgnoresCase) {
    fs::create_directories(pics + "/a");
    fs::create_directories(pics + "/b");
    queue_set_name_case(names_ignore_case);
    const std::vector<OutputNameCase> cases = {
        {"the first keeps the plain name", pics + "/Photo.jpg", 0, pics + "/Photo(scale)(x2.0).png"},
        {"photo.png overwrote Photo.jpg's result", pics + "/photo.png", 0, pics + "/photo(scale)(x2.0) (2).png"},
        {"a third spelling counts on", pics + "/PHOTO.bmp", 0, pics + "/PHOTO(scale)(x2.0) (3).png"},
        {"one name in the output folder", pics + "/a/IMG.jpg", 1, start + "/output/IMG(scale)(x2.0).png"},
        {"another folder's img.jpg overwrote it", pics + "/b/img.jpg", 1, start + "/output/img(scale)(x2.0) (2).png"},
        {"letters beyond ASCII fold too", pics + "/a/\u00c9t\u00e9.jpg", 1,
         start + "/output/\u00c9t\u00e9(scale)(x2.0).png"},
        {"\u00e9t\u00c9 overwrote \u00c9t\u00e9", pics + "/b/\u00e9t\u00c9.jpg", 1,
         start + "/output/\u00e9t\u00c9(scale)(x2.0) (2).png"},
    };
    queue_behind_the_first(cases);
    queue_set_name_case(names_exact);
    EXPECT_EQ(queue_job(settings, pics + "/b/img.jpg"), start + "/output/img(scale)(x2.0).png")
        << "where names are exact, img and IMG are two names";
    ASSERT_TRUE(wait_for(batch_over));
    queue_set_name_case(system_name_case);
}

struct CauseCase {
    const char* fault;
    std::string script;
    FailureCause cause;
};

// The window words each failure in its own language from its kind; the log keeps the English reason.
TEST_F(ConversionQueue, EachFailureIsKnownByItsKindAndTheFirstIsKeptBesideTheLast) {
    const std::vector<CauseCase> cases = {
        {"the kind the up-scaler named lost", "fail damaged the file is cut short", cause_damaged},
        {"a kind taken for another", "fail not-picture not a picture", cause_not_picture},
        {"the output the up-scaler cannot write", "fail-on-output No space left on device", cause_cannot_write},
        {"out of memory", "fail out-of-memory cannot allocate 3 GB", cause_out_of_memory},
        {"a kind this program does not know taken for one it does", "fail sunspots too many", cause_other},
        {"an older up-scaler, naming no kind, not reported", "stderr mirelo-converter: bad\nno-output\nexit 2",
         cause_other},
        {"a crash taken for what the up-scaler said before it", "stderr failure: damaged\nraise 11", cause_crashed},
        {"a stop from outside not told", "raise 9", cause_stopped},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        queue_job(settings, picture("k" + std::to_string(i) + ".jpg", cases[i].script));
        ASSERT_TRUE(wait_for(batch_over));
        EXPECT_EQ(queue_status().failure_cause, cases[i].cause) << cases[i].fault;
        EXPECT_EQ(queue_status().first_failure_cause, cases[i].cause) << cases[i].fault;
        queue_dismiss_summary();
    }
    // Two failures in one batch: the first stays for the summary, the last is the one shown while running.
    const std::string first = picture("first.jpg", held_until("go") + "\nfail damaged the file is cut short");
    const std::string last = picture("last.jpg", "raise 9");
    queue_job(settings, first);
    queue_job(settings, last);
    release("go");
    ASSERT_TRUE(wait_for(batch_over));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.first_failure_input, first) << "the summary names the first failure";
    EXPECT_EQ(s.first_failure_cause, cause_damaged);
    EXPECT_EQ(s.first_failure_reason, "mirelo-converter: " + first + ": the file is cut short")
        << "the failure line taken for the up-scaler's words";
    EXPECT_EQ(s.failure_input, last) << "while running the latest failure shows";
    EXPECT_EQ(s.failure_cause, cause_stopped);
    EXPECT_EQ(s.log_file, log_path(start)) << "the window cannot say where the log is";
}

// Refusals before the run name their own kind.
TEST_F(ConversionQueue, ARefusedInputIsKnownByWhyItWasRefused) {
    settings.caution = 0;
    write_file(pics + "/empty.png", "");
    write_file(pics + "/text.jpg", "not a picture");
    queue_hold_batch(true);
    const std::vector<std::pair<std::string, FailureCause>> cases = {
        {pics + "/empty.png", cause_empty_file}, {pics + "/text.jpg", cause_unreadable}, {pics, cause_not_a_file}};
    for (const auto& c : cases) {
        queue_image(settings, c.first, {"Warning", "Large"});
        ASSERT_TRUE(wait_for([&](const QueueStatus& st) { return st.failure_input == c.first; }));
        EXPECT_EQ(queue_status().failure_cause, c.second) << c.first;
    }
    queue_hold_batch(false);
    ASSERT_TRUE(wait_for(batch_over));
}

// "No" to the large-image question once left the pictures out without a word: "14 converted, 0 failed".
TEST_F(ConversionQueue, DeclinedLargePicturesAreCountedAsSkipped) {
    settings.caution = 0;
    write_file(pics + "/big_a.pbm", pbm(600, 600));
    write_file(pics + "/big_b.pbm", pbm(600, 600));
    const std::string small = picture("small.pbm", pbm(8, 8));
    // As the window does: the drop holds the batch while its large pictures wait for the question.
    queue_hold_batch(true);
    HeldImages held;
    EXPECT_EQ(queue_image_of_drop(settings, pics + "/big_a.pbm", &held), queue_held);
    EXPECT_EQ(queue_image_of_drop(settings, small, &held), queue_added);
    EXPECT_EQ(queue_image_of_drop(settings, pics + "/big_b.pbm", &held), queue_held);
    EXPECT_EQ(queue_held_images(&held, false), 0);
    queue_hold_batch(false);
    ASSERT_TRUE(wait_for(batch_over));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.converted, 1);
    EXPECT_EQ(s.skipped, 2) << "the declined pictures not counted";
    EXPECT_EQ(s.failed, 0) << "a declined picture counted as a failure";

    // Every picture of the drop declined: the batch is the skipped ones alone, and still ends with a summary.
    queue_dismiss_summary();
    queue_hold_batch(true);
    EXPECT_EQ(queue_image_of_drop(settings, pics + "/big_a.pbm", &held), queue_held);
    queue_held_images(&held, false);
    queue_hold_batch(false);
    ASSERT_TRUE(wait_for(batch_over));
    s = queue_status();
    EXPECT_EQ(s.skipped, 1) << "a drop declined whole said nothing";
    EXPECT_EQ(s.converted + s.failed, 0);

    queue_dismiss_summary();
    const LargeImageQuestion answered_no = {"Warning", "Large",
                                            [](const std::string&, const std::string&) { return 0; }};
    EXPECT_EQ(queue_image(settings, pics + "/big_b.pbm", answered_no), queue_declined);
    ASSERT_TRUE(wait_for(batch_over));
    EXPECT_EQ(queue_status().skipped, 1) << "a picture declined by its own question not counted";
}

struct PlaceCase {
    const char* fault;
    std::vector<std::pair<std::string, int32_t>> jobs;  // input under pics, output setting
    int beside, in_output;
    std::string beside_folder;  // under root; "" when not one folder
};

TEST_F(ConversionQueue, TheStatusSaysWhereTheResultsWent) {
    const std::vector<PlaceCase> cases = {
        {"one folder beside the inputs not named", {{"a/1.jpg", 0}, {"a/2.jpg", 0}}, 2, 0, "/pics/a"},
        {"two folders taken for one", {{"a/1.jpg", 0}, {"b/2.jpg", 0}}, 2, 0, ""},
        {"the output folder not named", {{"a/1.jpg", 1}, {"b/2.jpg", 1}}, 0, 2, ""},
        {"a batch with both places told as one", {{"a/1.jpg", 0}, {"b/2.jpg", 1}, {"bad.jpg", 0}}, 1, 1, "/pics/a"},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.fault);
        queue_hold_batch(true);
        for (const auto& job : c.jobs) {
            settings.output = job.second;
            queue_job(settings, picture(job.first, job.first == "bad.jpg" ? "no-output\nexit 1" : ""));
        }
        queue_hold_batch(false);
        ASSERT_TRUE(wait_for(batch_over));
        QueueStatus s = queue_status();
        EXPECT_EQ(s.beside_inputs, c.beside) << "a failure counted as a result";
        EXPECT_EQ(s.in_output_folder, c.in_output);
        if (c.beside > 0) {
            EXPECT_EQ(s.beside_one_folder, !c.beside_folder.empty());
        }
        if (!c.beside_folder.empty()) {
            EXPECT_EQ(s.beside_folder, root + c.beside_folder);
        }
        if (c.in_output > 0) {
            EXPECT_EQ(s.output_folder, start + "/output");
        }
        queue_dismiss_summary();
    }
}

// The time left comes from the pixels converted so far and the time they took; the waiting pixels must follow the
// queue as jobs leave it, or the estimate never reaches zero.
TEST_F(ConversionQueue, ThePixelsDoneAndWaitingFollowTheBatch) {
    queue_job(settings, picture("t0.jpg", held_until("go") + "\nsleep 50"), 1000);
    queue_job(settings, picture("t1.jpg", held_until("next")), 3000);
    queue_job(settings, picture("t2.jpg"), -1);
    queue_job(settings, picture("t3.jpg", "no-output\nexit 1"), 500);
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.running; }));
    QueueStatus s = queue_status();
    EXPECT_EQ(s.current_pixels, 1000);
    EXPECT_EQ(s.waiting_pixels, 3500);
    EXPECT_EQ(s.waiting_unsized, 1);
    EXPECT_EQ(s.sized_converted, 0);
    release("go");
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.current_number == 2; }));
    s = queue_status();
    EXPECT_EQ(s.converted_pixels, 1000);
    EXPECT_EQ(s.sized_converted, 1);
    EXPECT_GE(s.converted_ms, 50) << "the first job's time not counted";
    EXPECT_EQ(s.current_pixels, 3000);
    EXPECT_EQ(s.waiting_pixels, 500) << "a started job still counted as waiting";
    release("next");
    ASSERT_TRUE(wait_for(batch_over));
    s = queue_status();
    EXPECT_EQ(s.converted_pixels, 4000) << "a job of unknown size, or a failed one, counted";
    EXPECT_EQ(s.sized_converted, 2);
    EXPECT_EQ(s.waiting_pixels, 0);
    EXPECT_EQ(s.waiting_unsized, 0);
}

TEST_F(ConversionQueue, TheSummaryIsPutAwayOnlyOnceTheBatchHasEnded) {
    queue_job(settings, picture("s0.jpg", held_until("go")));
    ASSERT_TRUE(wait_for([](const QueueStatus& st) { return st.running; }));
    queue_dismiss_summary();
    release("go");
    ASSERT_TRUE(wait_for(batch_over)) << "putting away a summary while the batch runs lost its summary";
    uint64_t generation = queue_status().generation;
    queue_dismiss_summary();
    EXPECT_FALSE(queue_status().batch_finished);
    EXPECT_NE(queue_status().generation, generation) << "the window is not told to redraw";
}

}  // namespace
