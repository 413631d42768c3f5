// Folder expansion as a table of entries: which are images, which are skipped and why, the byte order of paths,
// the depth limit, symlinks, unreadable folders; and the intake handing paths out in drop order.
#include "convert/folder_walk.h"
#include "test_support/images_walked.h"
#include "test_support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The intake keeps its sources, notes and drop tallies in variables shared by the whole process,
// so what one test leaves there would show up in the next. This fixture empties them after each
// test and makes the folders accessible again before the base class tears down.
class FolderWalk : public TempFolderTest {
protected:
    void TearDown() override {
        // Joins the walk threads first: a walk still running could add notes after the next line
        // has emptied them, or read folders while their modes are being changed.
        intake_cancel();
        intake_take_notes();
        fs::permissions(dir, fs::perms::owner_all);
        // The iterator enters a folder when it is advanced, after the loop body has run, so a
        // locked folder gets its access back just before the descent. Symlinks are left out
        // because is_directory() and permissions() both follow them and would act on the target.
        for (auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied))
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all);
        TempFolderTest::TearDown();
    }

    // Makes the parent folders as needed. The content is a single byte because the walk judges by
    // name and kind and does not open images.
    void file(const std::string& rel) {
        fs::create_directories(fs::path(dir + "/" + rel).parent_path());
        std::ofstream(dir + "/" + rel) << "x";
    }
};

// How an entry is made on disk. link_to_file points at cat.jpg in the test's folder and
// link_to_folder at that folder itself, so following the latter would lead the walk round in a
// loop.
enum Kind { regular, folder, link_to_file, link_to_folder, dangling_link, fifo };

// All the cases lie in one folder and are found by one walk, so paths must differ, and a new case
// must not change what another one expects.
struct EntryCase {
    const char* why;
    std::string path;  // under the dropped folder
    Kind kind;
    bool found;
};

TEST_F(FolderWalk, WhichEntriesAreImages) {
    // For "cat(scale)(x1.5) (2).png", is_output_name takes off ".png", then " (2)", and finds the
    // tags at the end of "cat(scale)(x1.5)". With " (two)" the non-digits keep the suffix in
    // place, so the stem ends in no tag and the file counts as an image.
    const std::vector<EntryCase> cases = {
        {"a plain JPEG", "cat.jpg", regular, true},
        {"extensions in any case", "UPPER.JPEG", regular, true},
        {"mixed-case tiff", "scan.TiFf", regular, true},
        {"each image extension: png", "x.png", regular, true},
        {"bmp", "x.bmp", regular, true},
        {"gif", "x.gif", regular, true},
        {"tif", "x.tif", regular, true},
        {"webp", "x.webp", regular, true},
        {"jpg inside a subfolder", "sub/inner.jpg", regular, true},
        {"a folder whose name looks like an image is walked, not queued", "album.jpg/inside.png", regular, true},
        {"a non-image is not queued", "notes.txt", regular, false},
        {"no extension at all", "README", regular, false},
        {"an image extension inside the name only", "photo.jpg.txt", regular, false},
        {"hidden files are skipped", ".hidden.jpg", regular, false},
        {"hidden folders are not entered", ".cache/thumb.jpg", regular, false},
        {"an earlier result would be enlarged again", "cat(noise_scale)(x2.0)(level1).png", regular, false},
        {"so would a plain scale result", "cat(scale)(x1.0).png", regular, false},
        {"and a de-noise-only result", "cat(noise)(x1.0)(level2).png", regular, false},
        {"and a numbered second result", "cat(scale)(x1.5) (2).png", regular, false},
        {"and one past nine", "cat(scale)(x1.6) (12).png", regular, false},
        {"our tags on a JPEG are the person's own name", "cat(scale)(x2.0).jpg", regular, true},
        {"tags our rules never make are the person's own name", "cat(noise)(x2.0).png", regular, true},
        {"tags not at the end", "cat(scale)(x2.0) edited.png", regular, true},
        {"a number that is not ours", "cat(scale)(x2.0) (two).png", regular, true},
        {"Latin-1 bytes that are not UTF-8 stay as they are", "caf\xe9.png", regular, true},
        {"Japanese names", "\xe7\x8c\xab.png", regular, true},
        {"a symlink to an image counts as that image", "link.jpg", link_to_file, true},
        {"a symlink to a folder is not followed (no loops)", "loop", link_to_folder, false},
        {"a symlink to nothing is skipped", "dangling.jpg", dangling_link, false},
        {"a FIFO named like an image would block a reader", "pipe.jpg", fifo, false},
    };
    for (const EntryCase& c : cases) {
        std::string path = dir + "/" + c.path;
        fs::create_directories(fs::path(path).parent_path());
        if (c.kind == regular) file(c.path);
        if (c.kind == link_to_file) fs::create_symlink(dir + "/cat.jpg", path);
        if (c.kind == link_to_folder) fs::create_directory_symlink(dir, path);
        if (c.kind == dangling_link) fs::create_symlink(dir + "/nowhere", path);
        if (c.kind == fifo) {
            // Without this check a failed mkfifo would go unnoticed: the case expects the path not
            // to be found, which is also true of a pipe that was never made.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
    }
    std::vector<WalkNote> notes;
    std::vector<std::string> found = images_walked(dir, &notes);
    // Paths are compared whole, so an image reached by another route, such as through "loop",
    // would not count as the case's own path.
    for (const EntryCase& c : cases) {
        bool was_found = std::find(found.begin(), found.end(), dir + "/" + c.path) != found.end();
        EXPECT_EQ(was_found, c.found) << c.why;
    }
    // Byte order of the whole paths is the order the person sees in a sorted listing.
    std::vector<std::string> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    // std::string compares bytes as unsigned, so names starting with \xe7 sort after all the ASCII
    // ones, as they do in the walk's own sort.
    EXPECT_EQ(found, sorted);
    EXPECT_EQ(std::count(found.begin(), found.end(), dir + "/cat.jpg"), 1) << "found once";
    // Entries passed over for their name or kind leave no note here; that is kept for folders that
    // are unreadable or too deep.
    EXPECT_TRUE(notes.empty());
}

TEST_F(FolderWalk, ByteOrderOfPathsNotOfNames) {
    // '.' < '/' < '0': "a.jpg" comes before the folder "a", whose images come before "a0.jpg".
    for (const char* rel : {"a0.jpg", "a/b.jpg", "a.jpg", "B.jpg", "a/a/z.jpg", "a/a.png", "\xe9.jpg", "~.jpg"})
        file(rel);
    std::vector<std::string> expected;
    // read_folder sorts a folder under its name plus the separator. At the top the keys run
    // "B.jpg", "a.jpg", "a/", "a0.jpg"; inside "a" they run "a.png", "a/", "b.jpg", which puts
    // a/a.png before a/a/z.jpg. Sorting bare names would put the folder "a" ahead of "a.jpg".
    for (const char* rel : {"B.jpg", "a.jpg", "a/a.png", "a/a/z.jpg", "a/b.jpg", "a0.jpg", "~.jpg", "\xe9.jpg"})
        expected.push_back(dir + "/" + rel);
    EXPECT_EQ(images_walked(dir), expected);
}

TEST_F(FolderWalk, DepthIsLimitedTo16LevelsBelowTheDroppedFolder) {
    std::string rel;
    // Makes a chain of 18 nested folders with one image in each and none in the dropped folder
    // itself. The dropped folder is depth 0, so d16 is read at depth 16, and there d17 fails the
    // depth check. d18 is never seen, which leaves 16 images and one note.
    for (int level = 1; level <= walk_max_depth + 2; ++level) {
        rel += "d" + std::to_string(level) + "/";
        file(rel + "p.jpg");
    }
    std::vector<WalkNote> notes;
    std::vector<std::string> found = images_walked(dir, &notes);
    EXPECT_EQ(found.size(), size_t(walk_max_depth)) << "folders 1 to 16 levels down are walked, the 17th is not";
    ASSERT_EQ(notes.size(), 1u) << "the folder left out is noted once, not each one below it";
    EXPECT_NE(notes[0].path.find("/d17"), std::string::npos);
}

TEST_F(FolderWalk, UnreadableFoldersAreNotedAndSkipped) {
    file("ok.jpg");
    file("locked/secret.jpg");
    file("z.jpg");
    file("plain.txt");
    // Root reads every folder, whatever its mode: the walk runs in a child that gives up root first.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    // Locked only after the image inside has been made, since nothing could be created in it
    // afterwards.
    fs::permissions(dir + "/locked", fs::perms::none);
    int fds[2];
    // The pipe must exist before the fork so that both processes hold its ends; the child has no
    // other way to hand its findings back.
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        // The group is given up first, because a process that has given up root may no longer
        // change its group. When the tests run as an ordinary user nothing needs changing, as file
        // modes already apply.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string out;
        walk_folder(
            dir,
            [&](const std::string& p) {
                // Images and notes go into the same string, so the comparison also covers where
                // the note falls among the images.
                out += "image " + p + "\n";
                return true;
            },
            [&](const WalkNote& n) { out += "note " + n.path + "\n"; }, nullptr);
        ssize_t written = write(fds[1], out.data(), out.size());
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be flushed twice. Status 2 means root could not be given up, 3 that the
        // report was not written whole.
        _exit(written == ssize_t(out.size()) ? 0 : 3);
    }
    // The parent has to close its own copy of the write end, or the read loop below would never
    // see the end of the data.
    close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading to the end: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // "locked/" sorts before "ok.jpg", so the note comes first. plain.txt appears in neither form,
    // being no image.
    EXPECT_EQ(out, "note " + dir + "/locked\nimage " + dir + "/ok.jpg\nimage " + dir + "/z.jpg\n")
        << "the walk goes on past an unreadable folder and says which it was";

    // A dropped "folder" that cannot be opened at all: a path through a regular file.
    std::vector<WalkNote> notes;
    // Here the folder that cannot be listed is the dropped one, so the note carries the very path
    // that was passed in.
    EXPECT_TRUE(images_walked(dir + "/plain.txt/sub", &notes).empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].path, dir + "/plain.txt/sub");
}

TEST_F(FolderWalk, StopsWhenAsked) {
    for (const char* rel : {"a.jpg", "b.jpg", "c/d.jpg"}) file(rel);
    std::atomic<bool> stop{false};
    std::vector<std::string> found;
    walk_folder(
        dir,
        [&](const std::string& p) {
            found.push_back(p);
            // The callback still returns true, so it is the flag check before the next entry that
            // ends the walk, not the return value.
            stop = true;
            return true;
        },
        nullptr, &stop);
    EXPECT_EQ(found.size(), 1u) << "the stop flag ends the walk at the next entry";
    found.clear();
    walk_folder(
        dir,
        [&](const std::string& p) {
            found.push_back(p);
            return false;
        },
        nullptr, nullptr);
    EXPECT_EQ(found.size(), 1u) << "a false from the callback ends it too";
}

// Every path the intake hands out, waiting while a walk is still going.
std::vector<std::string> drain_intake() {
    std::vector<std::string> out;
    std::string path;
    // Draining must go on to -1, not just to the last path: the call that finds no source left is
    // the one that settles whether the drops gave nothing and resets their tally. A 0 means the
    // front walk is still going, hence the short sleep.
    for (int r; (r = intake_next(&path)) != -1;) {
        if (r == 1)
            out.push_back(path);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return out;
}

TEST_F(FolderWalk, IntakeKeepsDropOrderAroundFolders) {
    for (const char* rel : {"one.jpg", "two.jpg", "album/b.jpg", "album/a.jpg", "album/deep/c.png", "album/skip.txt"})
        file(rel);
    // The target is a folder, so intake_add walks the link like one, and the images keep "album
    // link" in their paths. Inside a walk the same link would be passed over.
    fs::create_directory_symlink(dir + "/album", dir + "/album link");
    intake_add(dir + "/two.jpg");
    intake_add(dir + "/album");
    intake_add(dir + "/one.jpg");
    intake_add(dir + "/album link");   // a dropped symlink to a folder is the folder the person meant
    intake_add(dir + "/missing.jpg");  // not ours to judge: admission says what it is
    // Holds however fast the walks are, since a source leaves the queue only through intake_next
    // or intake_cancel.
    EXPECT_TRUE(intake_pending());
    std::vector<std::string> expected = {
        dir + "/two.jpg",    dir + "/album/a.jpg",      dir + "/album/b.jpg",      dir + "/album/deep/c.png",
        dir + "/one.jpg",    dir + "/album link/a.jpg", dir + "/album link/b.jpg", dir + "/album link/deep/c.png",
        dir + "/missing.jpg"};
    // The two walks run at the same time, but intake_next takes from the front source alone, so
    // finds of a later walk wait in its own queue until the earlier sources are used up.
    EXPECT_EQ(drain_intake(), expected);
    EXPECT_FALSE(intake_pending());
}

TEST_F(FolderWalk, IntakeCancelDropsEverythingWaiting) {
    for (int i = 0; i < 200; ++i) file("many/p" + std::to_string(i) + ".jpg");
    intake_add(dir + "/many");
    intake_add(dir + "/after.jpg");
    // The walk may be anywhere from not begun to finished at this point; the checks below hold in
    // each case, because cancelling joins the thread and then clears all sources.
    intake_cancel();
    EXPECT_FALSE(intake_pending());
    std::string path;
    EXPECT_EQ(intake_next(&path), -1);
    // And it takes new drops afterwards, with notes of their walks.
    std::string rel;
    // Makes 18 nested folders named "d". The first is the dropped one at depth 0, so 17 are read
    // and the last, at depth 17, gives the single note.
    for (int level = 0; level <= walk_max_depth + 1; ++level) {
        rel += "d/";
        file(rel + "p.jpg");
    }
    intake_add(dir + "/d");
    EXPECT_EQ(drain_intake().size(), size_t(walk_max_depth + 1)) << "the dropped folder and 16 levels below it";
    // The count is exact because the cancelled walk left no note: it either found images or saw
    // the stop flag. The new walk's thread was joined before the drain ended, so its note is
    // already in.
    EXPECT_EQ(intake_take_notes().size(), 1u);
    EXPECT_TRUE(intake_take_notes().empty()) << "each note is given once";
}

// What the window says and what the log gets are separate: the note belongs to one folder's walk,
// while the message depends on all paths handed out since the intake was last empty.
struct NothingCase {
    const char* fault;
    std::vector<std::string> files;    // made under the dropped folder "drop"
    std::vector<std::string> dropped;  // beside it, in the test's folder; "drop" is the folder
    std::string said;                  // the folder named to the window; "" when it says nothing
    std::string logged;                // the note on the folder; "" for none
};

// A dropped folder that gives nothing to convert is said once and logged, not left without a word.
TEST_F(FolderWalk, ADropWithNothingToConvertIsSaidOnceAndLogged) {
    // In the last case the walk of "drop" logs its note, but loose.txt raises the count of paths
    // handed out to 1, so no folder is named to the window. That file need not exist, as the
    // intake passes on whatever is not a folder.
    const std::vector<NothingCase> cases = {
        {"an empty folder", {}, {"drop"}, "drop", "nothing to convert: no images in this folder"},
        {"only text files, hidden pictures and empty subfolders",
         {"a.txt", ".hidden.png", "sub/b.doc"},
         {"drop"},
         "drop",
         "nothing to convert: no images in this folder"},
        {"only earlier results",
         {"a(scale)(x2.0).png", "a(noise)(x1.0)(level1) (2).png"},
         {"drop"},
         "drop",
         "nothing to convert: only earlier results in this folder"},
        {"a picture deep inside is something to convert", {"sub/deeper/c.jpg"}, {"drop"}, "", ""},
        {"a file dropped with the empty folder is something to admit",
         {},
         {"drop", "loose.txt"},
         "",
         "nothing to convert: no images in this folder"},
    };
    for (const NothingCase& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(dir + "/drop");
        fs::create_directories(dir + "/drop");
        for (const std::string& f : c.files) file("drop/" + f);
        // Picks out the case with empty subfolders by its three files; another case listing three
        // would get this folder as well.
        if (c.files.size() == 3) fs::create_directories(dir + "/drop/empty");
        for (const std::string& d : c.dropped) intake_add(dir + "/" + d);
        // The paths are not needed, but the drain is: nothing_found is set only when the intake
        // runs empty.
        drain_intake();
        std::string folder;
        EXPECT_EQ(intake_take_nothing_found(&folder), !c.said.empty());
        if (!c.said.empty()) {
            EXPECT_EQ(folder, dir + "/" + c.said);
        }
        EXPECT_FALSE(intake_take_nothing_found(&folder)) << "said once";
        std::vector<WalkNote> notes = intake_take_notes();
        // Must stop the test on a mismatch, since notes[0] is read next.
        ASSERT_EQ(notes.size(), c.logged.empty() ? 0u : 1u);
        if (!c.logged.empty()) {
            EXPECT_EQ(notes[0].path, dir + "/drop");
            EXPECT_EQ(notes[0].reason, c.logged);
        }
    }
    // A cancelled drop says nothing.
    fs::remove_all(dir + "/drop");
    fs::create_directories(dir + "/drop");
    intake_add(dir + "/drop");
    intake_cancel();
    std::string folder;
    // Cancelling has reset the drop tally, so this call, which finds the intake empty, has no
    // folder to name.
    EXPECT_EQ(intake_next(&folder), -1);
    EXPECT_FALSE(intake_take_nothing_found(&folder));
    // The walk may have logged its note before the cancel reached it, or been stopped without one,
    // so the notes are taken out unchecked.
    intake_take_notes();
}

struct WindowsNameCase {
    const char* fault;
    std::string name;
    bool refused;
};

// Names Windows gives to devices or cannot hold: dropped on Windows, such a picture vanished without a word.
TEST_F(FolderWalk, NamesWindowsCannotOpen) {
    const std::vector<WindowsNameCase> cases = {
        {"a device name with an extension", "CON.png", true},
        {"in any case", "nul.jpg", true},
        {"with a second extension", "aux.tar.png", true},
        {"with spaces before the dot", "prn  .png", true},
        {"a numbered port", "COM1.jpg", true},
        {"a numbered printer port", "lpt9.bmp", true},
        {"a superscript port number", "COM\u00b9.png", true},
        {"a character Windows forbids", "a:b.png", true},
        {"a question mark", "why?.png", true},
        {"a control character", "tab\there.png", true},
        {"a name ending in a dot", "pic.png.", true},
        {"port 0 is no device", "COM0.png", false},
        {"a longer word is no device", "CONSOLE.png", false},
        {"a device name inside a word", "icon.png", false},
        {"ordinary names", "IMG_0001.JPG", false},
        {"names outside ASCII", "\u5199\u771f.png", false},
    };
    for (const WindowsNameCase& c : cases)
        EXPECT_EQ(windows_name_problem(c.name) != nullptr, c.refused) << c.fault << ": " << c.name;
}

}  // namespace
