// Folder expansion: a depth-first walk in byte order of paths, and the intake that streams its finds in drop order.
#include "convert/folder_walk.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "convert/conversion_plan.h"
#include "common/files.h"
#include "common/windows_names.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "(scale)(x2.0)", "(noise_scale)(x1.5)(level2)", ...: every tag run output_name can give.
const std::vector<std::string>& output_tags() {
    static const std::vector<std::string> tags = [] {
        std::vector<std::string> all;
        for (int32_t noise = 0; noise <= 2; ++noise)
            for (int32_t size = 0; size <= 3; ++size) {
                std::string name = output_name("x.jpg", noise, size);  // "x" + tags + ".png"
                all.push_back(name.substr(1, name.size() - 1 - 4));
            }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return tags;
}

// " (n)" at the end, as with_copy_number adds it, taken off; anything else left alone.
std::string without_copy_number(const std::string& stem) {
    if (stem.size() < 4 || stem.back() != ')') return stem;
    size_t open = stem.rfind(" (");
    if (open == std::string::npos || open + 3 > stem.size() - 1) return stem;
    for (size_t i = open + 2; i + 1 < stem.size(); ++i)
        if (stem[i] < '0' || stem[i] > '9') return stem;
    return stem.substr(0, open);
}

// What a walk found, to tell a folder with nothing to convert from one that only holds earlier results.
struct Tally {
    int images = 0;
    int earlier_results = 0;
    int unusable_names = 0;  // images whose names Windows cannot open
};

struct Entry {
    std::string key;  // the name, with a separator after a folder's: sorting keys sorts the full paths
    std::string name;
    bool folder;
};

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Reads one folder's entries that matter: images, and folders that are not links (symbolic links, and on
// Windows junctions and other reparse points). Images Windows cannot open by their name go to on_note instead.
// false when unreadable.
bool read_folder(const std::string& folder, std::vector<Entry>* entries, Tally* tally,
                 [[maybe_unused]] const std::function<void(const WalkNote&)>& on_note, std::string* error) {
    std::vector<FolderEntry> listed;
    if (list_folder(folder, &listed, error) != 0) return false;
    for (const FolderEntry& listed_entry : listed) {
        const std::string& name = listed_entry.name;
        if (name.empty() || name[0] == '.') continue;
#ifdef _WIN32
        // Asked about such a name, Windows answers for the device (or for nothing), so it is judged by name first.
        const char* problem = is_image_name(name) && !is_output_name(name) ? windows_name_problem(name) : nullptr;
        if (problem != nullptr) {
            ++tally->unusable_names;
            if (on_note) on_note({join_path(folder, name), problem});
            continue;
        }
#endif
        PathKind kind = listed_entry.kind;
        // A link to a picture is followed; folders behind links are not entered.
        if (kind == path_link)
            kind =
                is_image_name(name) && path_facts(join_path(folder, name)).kind == path_file ? path_file : path_other;
        if (kind == path_folder) {
            entries->push_back({name + path_separator, name, true});
        } else if (kind == path_file && is_image_name(name)) {
            if (is_output_name(name)) {
                ++tally->earlier_results;
                continue;
            }
            entries->push_back({name, name, false});
        }
    }
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return true;
}

// The folders from the dropped one down to the one being read, by identity: a link the listing did not know
// for one (a Wine symlink, a bind mount) must not lead the walk round in a loop.
using Trail = std::vector<FileIdentity>;

bool on_trail(const Trail& trail, const FileIdentity& id) {
    for (const FileIdentity& t : trail)
        if (t == id) return true;
    return false;
}

// false once the walk is to stop.
bool walk_level(const std::string& folder, int depth, Trail* trail, Tally* tally,
                const std::function<bool(const std::string&)>& on_image,
                const std::function<void(const WalkNote&)>& on_note, const std::atomic<bool>* stop) {
    std::vector<Entry> entries;
    std::string error;
    if (!read_folder(folder, &entries, tally, on_note, &error)) {
        if (on_note) on_note({folder, "folder cannot be read: " + error});
        return true;
    }
    for (const Entry& e : entries) {
        if (stopped(stop)) return false;
        std::string path = join_path(folder, e.name);
        if (!e.folder) {
            ++tally->images;
            if (!on_image(path)) return false;
        } else if (depth + 1 > walk_max_depth) {
            if (on_note)
                on_note({path, "folder more than " + std::to_string(walk_max_depth) + " levels deep, skipped"});
        } else {
            const FileStamp stamp = file_stamp(path);
            // A way back up: its pictures are found where the walk already is.
            if (stamp.exists && on_trail(*trail, stamp.identity)) continue;
            trail->push_back(stamp.identity);
            bool go_on = walk_level(path, depth + 1, trail, tally, on_image, on_note, stop);
            trail->pop_back();
            if (!go_on) return false;
        }
    }
    return true;
}

Tally walk_counting(const std::string& folder, const std::function<bool(const std::string&)>& on_image,
                    const std::function<void(const WalkNote&)>& on_note, const std::atomic<bool>* stop) {
    Tally tally;
    Trail trail;
    const FileStamp stamp = file_stamp(folder);
    if (stamp.exists) trail.push_back(stamp.identity);
    walk_level(folder, 0, &trail, &tally, on_image, on_note, stop);
    return tally;
}

// --- the intake ---

struct Walk {
    std::string folder;
    int images = 0;  // found by the whole walk, set when it is done
    std::mutex mutex;
    std::deque<std::string> found;
    bool done = false;
    std::atomic<bool> stop{false};
    std::thread thread;
};

struct Source {
    std::string path;            // a path handed on as it is
    std::shared_ptr<Walk> walk;  // or the walk of a folder
};

std::deque<Source> sources;  // the window's thread only
std::mutex notes_mutex;
std::vector<WalkNote> notes;

// The drops since the intake was last empty, to say so when all of them together gave nothing to convert.
struct DropTally {
    bool open = false;
    int handed_out = 0;
    std::string empty_folder;  // the first dropped folder with nothing to convert
};
DropTally drops;
std::string nothing_found;  // the folder to name when the last drops ended with nothing; "" for none

void add_note(const WalkNote& note) {
    std::lock_guard<std::mutex> lock(notes_mutex);
    notes.push_back(note);
}

void walk_main(Walk* walk, std::string folder) {
    Tally tally = walk_counting(
        folder,
        [walk](const std::string& path) {
            std::lock_guard<std::mutex> lock(walk->mutex);
            walk->found.push_back(path);
            return true;
        },
        add_note, &walk->stop);
    if (tally.images == 0 && !walk->stop) {
        const char* why = "nothing to convert: no images in this folder";
        if (tally.earlier_results > 0) why = "nothing to convert: only earlier results in this folder";
        if (tally.unusable_names > 0) why = "nothing to convert: no image in this folder has a name Windows can open";
        add_note({folder, why});
    }
    std::lock_guard<std::mutex> lock(walk->mutex);
    walk->images = tally.images;
    walk->done = true;
}

}  // namespace

bool is_image_name(const std::string& name) {
    static const char* const extensions[] = {"jpg", "jpeg", "png", "bmp", "gif", "tif", "tiff", "webp"};
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const char* e : extensions)
        if (ext == e) return true;
    return false;
}

bool is_output_name(const std::string& name) {
    if (!ends_with(name, ".png")) return false;
    std::string stem = without_copy_number(name.substr(0, name.size() - 4));
    for (const std::string& tag : output_tags())
        if (ends_with(stem, tag)) return true;
    return false;
}

void walk_folder(const std::string& folder, const std::function<bool(const std::string&)>& on_image,
                 const std::function<void(const WalkNote&)>& on_note, const std::atomic<bool>* stop) {
    walk_counting(folder, on_image, on_note, stop);
}

const char* windows_name_problem(const std::string& name) {
    if (is_windows_device_name(name))
        return "name Windows keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), not converted";
    bool bad = name.empty() || name.back() == '.' || name.back() == ' ';
    for (unsigned char ch : name) bad = bad || ch < 0x20 || std::string("<>:\"/\\|?*").find(ch) != std::string::npos;
    if (bad)
        return "name Windows cannot open (a character of < > : \" / \\ | ? * or a control character, or a dot "
               "or space at the end), not converted";
    return nullptr;
}

void intake_add(const std::string& path) {
    drops.open = true;
    if (path.empty() || path_facts(path).kind != path_folder) {
        sources.push_back({path, nullptr});
        return;
    }
    auto walk = std::make_shared<Walk>();
    walk->folder = path;
    walk->thread = std::thread(walk_main, walk.get(), path);
    sources.push_back({"", walk});
}

int intake_next(std::string* path) {
    while (!sources.empty()) {
        Source& s = sources.front();
        if (!s.walk) {
            *path = std::move(s.path);
            sources.pop_front();
            ++drops.handed_out;
            return 1;
        }
        {
            std::lock_guard<std::mutex> lock(s.walk->mutex);
            if (!s.walk->found.empty()) {
                *path = std::move(s.walk->found.front());
                s.walk->found.pop_front();
                ++drops.handed_out;
                return 1;
            }
            if (!s.walk->done) return 0;
            if (s.walk->images == 0 && drops.empty_folder.empty()) drops.empty_folder = s.walk->folder;
        }
        s.walk->thread.join();
        sources.pop_front();
    }
    if (drops.open && drops.handed_out == 0 && !drops.empty_folder.empty()) nothing_found = drops.empty_folder;
    drops = DropTally();
    return -1;
}

bool intake_take_nothing_found(std::string* folder) {
    if (nothing_found.empty()) return false;
    *folder = std::move(nothing_found);
    nothing_found.clear();
    return true;
}

bool intake_pending() { return !sources.empty(); }

std::vector<WalkNote> intake_take_notes() {
    std::lock_guard<std::mutex> lock(notes_mutex);
    std::vector<WalkNote> taken;
    taken.swap(notes);
    return taken;
}

void intake_cancel() {
    for (Source& s : sources)
        if (s.walk) s.walk->stop = true;
    for (Source& s : sources)
        if (s.walk && s.walk->thread.joinable()) s.walk->thread.join();
    sources.clear();
    drops = DropTally();
    nothing_found.clear();
}
