// The files of the OpenCL drivers an ICD loader would open, found by the loader's rules and not by loading it.
#include "upscaler/net/opencl_icd.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/files.h"

namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<FolderEntry> entries;
    std::string why;
    std::vector<std::string> names;
    if (list_folder(folder, &entries, &why) != 0) return names;
    for (const FolderEntry& entry : entries) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// The folders the dynamic linker looks in for a bare library name: LD_LIBRARY_PATH, the folders ld.so.conf.d lists,
// then the system's own. What ld.so.cache adds beyond these is rare enough to leave out.
std::vector<std::string> library_folders(const std::string& root) {
    std::vector<std::string> folders = split(env_text("LD_LIBRARY_PATH"), ':');
    const std::string conf = root + "/etc/ld.so.conf.d";
    for (const std::string& name : folder_names(conf)) {
        std::vector<unsigned char> bytes;
        if (!ends_with(name, ".conf") || read_whole_file(conf + "/" + name, bytes) != 0) continue;
        for (const std::string& line : split(std::string(bytes.begin(), bytes.end()), '\n')) {
            const std::string folder = trimmed(line);
            if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
        }
    }
    for (const char* folder : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib/aarch64-linux-gnu",
                               "/usr/lib/aarch64-linux-gnu", "/lib64", "/usr/lib64", "/lib", "/usr/lib"})
        folders.push_back(folder);
    return folders;
}

// A library as dlopen would find it.
void add_library(const std::string& root, const std::string& name, const std::vector<std::string>& folders,
                 DriverFiles* files) {
    add_found_library("library", name, root, folders, "/", files);
}

void add_vendor_file(const std::string& root, const std::string& path, const std::vector<std::string>& folders,
                     DriverFiles* files) {
    std::vector<unsigned char> bytes;
    files->key += "icd " + path + " " + file_stamp_words(path) + "\n";
    if (read_whole_file(path, bytes) != 0) return;
    const std::vector<std::string> lines = split(std::string(bytes.begin(), bytes.end()), '\n');
    const std::string library = lines.empty() ? "" : trimmed(lines.front());
    if (!library.empty()) add_library(root, library, folders, files);
}

}  // namespace

void add_found_library(const std::string& label, const std::string& name, const std::string& root,
                       const std::vector<std::string>& folders, const char* separators, DriverFiles* files) {
    const bool whole = name.find_first_of(separators) != std::string::npos;
    std::vector<std::string> paths;
    if (whole)
        paths.push_back(name[0] == '/' ? root + name : name);
    else
        for (const std::string& folder : folders) paths.push_back(root + folder + separators[0] + name);
    for (const std::string& path : paths) {
        const std::string stamp = file_stamp_words(path);
        // A path given whole is named even when missing: whoever set it meant that file.
        if (stamp.empty() && !whole) continue;
        files->key += label + " " + path + " " + stamp + "\n";
        files->names.push_back(path);
        return;
    }
    files->key += label + " " + name + " not found\n";
    files->names.push_back(name);
}

void add_icd_files(const std::string& root, const std::vector<std::string>& loader_names, DriverFiles* files) {
    const std::vector<std::string> folders = library_folders(root);
    DriverFiles loader;
    for (const std::string& name : loader_names) {
        loader = DriverFiles();
        add_library(root, name, folders, &loader);
        if (loader.key.find(" not found\n") == std::string::npos) break;
    }
    if (!loader.key.empty()) files->key += "loader " + loader.key;
    // ocl-icd reads OCL_ICD_VENDORS as a folder of vendor files, one vendor file, or a library's name.
    const std::string vendors = env_text("OCL_ICD_VENDORS");
    const std::string folder = vendors.empty()     ? root + "/etc/OpenCL/vendors"
                               : vendors[0] == '/' ? root + vendors
                                                   : vendors;
    const bool folder_given = path_facts(folder).kind == path_folder;
    if (!vendors.empty() && !folder_given && ends_with(vendors, ".icd")) {
        add_vendor_file(root, folder, folders, files);
    } else if (!vendors.empty() && !folder_given) {
        add_library(root, vendors, folders, files);
    } else {
        for (const std::string& name : folder_names(folder))
            if (ends_with(name, ".icd")) add_vendor_file(root, folder + "/" + name, folders, files);
    }
    for (const std::string& library : split(env_text("OCL_ICD_FILENAMES"), ':'))
        add_library(root, library, folders, files);
    // A message names the drivers; the loader only when there is no driver to name.
    if (files->names.empty()) files->names = loader.names;
}
