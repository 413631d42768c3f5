// Saving the settings while the program runs, and telling once when option.bini cannot be written.
#include "app/settings_save.h"

#include <cstdint>
#include <vector>

#include "app/damaged_settings.h"
#include "bini/store.h"
#include "convert/conversion_plan.h"
#include "convert/event_log.h"
#include "common/files.h"

namespace {

// Cleared by a good save, so that a later failure is told again.
bool failure_told = false;

// The store stays closed rather than replace a file it could not read: the reason is the read's.
std::string why_store_closed() {
    std::vector<uint8_t> bytes;
    std::string why;
    if (read_whole_file(settings_file_name, bytes, &why) < 0) return why;
    const std::string damaged = why_damaged_settings_stay();
    if (!damaged.empty()) return "refused at the start as " + damaged + "; it is left as it was";
    return "refused at the start and left as it was";
}

}  // namespace

void forget_told_save_failure() { failure_told = false; }

int save_settings_telling_once(const std::string& start_dir, std::string* why) {
    std::string reason;
    bool saved = store_is_open(settings_handle) ? store_save(settings_handle, &reason) == 0 : false;
    if (saved) {
        failure_told = false;
        return 0;
    }
    if (failure_told) return -1;
    if (!store_is_open(settings_handle)) reason = why_store_closed();
    failure_told = true;
    log_append(start_dir, join_path(start_dir, settings_file_name),
               "settings not saved, the file is left as it was: " + reason);
    *why = reason;
    return 1;
}
