// Folder expansion: a depth-first walk in byte order of paths, and the intake that streams its finds in drop order.
#include "convert/folder_walk.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "convert/conversion_plan.h"
#include "platform/files.h"

namespace fs = std::filesystem;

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

struct Entry {
    std::string key;  // the name, with a separator after a folder's: sorting keys sorts the full paths
    std::string name;
    bool folder;
};

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Reads one folder's entries that matter: images, and folders that are not symlinks. false when unreadable.
bool list_folder(const std::string& folder, std::vector<Entry>* entries, std::string* error) {
    std::error_code ec;
    fs::directory_iterator it(fs_path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = path_text(it->path().filename());
        if (name.empty() || name[0] == '.') continue;
        std::error_code type_ec;
        fs::file_type type = it->symlink_status(type_ec).type();
        if (type == fs::file_type::symlink) {
            fs::file_type target = it->status(type_ec).type();
            if (target != fs::file_type::regular) continue;  // folders behind symlinks are not entered
            type = target;
        }
        if (type == fs::file_type::directory) entries->push_back({name + path_separator, name, true});
        else if (type == fs::file_type::regular && is_image_name(name) && !is_output_name(name))
            entries->push_back({name, name, false});
    }
    if (ec) {
        *error = ec.message();
        return false;
    }
    std::sort(entries->begin(), entries->end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return true;
}

// false once the walk is to stop.
bool walk_level(const std::string& folder, int depth, const std::function<bool(const std::string&)>& on_image,
                const std::function<void(const WalkNote&)>& on_note, const std::atomic<bool>* stop) {
    std::vector<Entry> entries;
    std::string error;
    if (!list_folder(folder, &entries, &error)) {
        if (on_note) on_note({folder, "folder cannot be read: " + error});
        return true;
    }
    for (const Entry& e : entries) {
        if (stopped(stop)) return false;
        std::string path = join_path(folder, e.name);
        if (!e.folder) {
            if (!on_image(path)) return false;
        } else if (depth + 1 > walk_max_depth) {
            if (on_note) on_note({path, "folder more than " + std::to_string(walk_max_depth) + " levels deep, skipped"});
        } else if (!walk_level(path, depth + 1, on_image, on_note, stop)) {
            return false;
        }
    }
    return true;
}

// --- the intake ---

struct Walk {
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

void walk_main(Walk* walk, std::string folder) {
    walk_folder(
        folder,
        [walk](const std::string& path) {
            std::lock_guard<std::mutex> lock(walk->mutex);
            walk->found.push_back(path);
            return true;
        },
        [](const WalkNote& note) {
            std::lock_guard<std::mutex> lock(notes_mutex);
            notes.push_back(note);
        },
        &walk->stop);
    std::lock_guard<std::mutex> lock(walk->mutex);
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
    walk_level(folder, 0, on_image, on_note, stop);
}

void intake_add(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_directory(fs_path(path), ec)) {
        sources.push_back({path, nullptr});
        return;
    }
    auto walk = std::make_shared<Walk>();
    walk->thread = std::thread(walk_main, walk.get(), path);
    sources.push_back({"", walk});
}

int intake_next(std::string* path) {
    while (!sources.empty()) {
        Source& s = sources.front();
        if (!s.walk) {
            *path = std::move(s.path);
            sources.pop_front();
            return 1;
        }
        {
            std::lock_guard<std::mutex> lock(s.walk->mutex);
            if (!s.walk->found.empty()) {
                *path = std::move(s.walk->found.front());
                s.walk->found.pop_front();
                return 1;
            }
            if (!s.walk->done) return 0;
        }
        s.walk->thread.join();
        sources.pop_front();
    }
    return -1;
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
}
