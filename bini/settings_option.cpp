// The settings accessors: integer settings in section "option" of the store held in settings_handle.
#include "bini/store.h"

int settings_handle = -1;

static const char* const option_section = "option";

int64_t option_get_int(const char* key, int64_t default_value) {
    BiniStore* store = store_from_handle(settings_handle);
    if (store == nullptr || key == nullptr) return default_value;
    return store_get_int(*store, option_section, key, default_value);
}

int option_set_int(const char* key, int64_t value) {
    BiniStore* store = store_from_handle(settings_handle);
    if (store == nullptr || key == nullptr) return -1;
    store_set_int(*store, option_section, key, value);
    return 0;
}
