/*
 * Builds a dictionary in memory through chained setters and writes it to disk as a property list.
 * The root node owns whatever is put into it, so the fixture frees just the root, once, and cannot
 * be copied. Writing leaves the tree as it was, so one fixture can be written again, in the other
 * form too.
 */
#pragma once
// Property lists for fixtures, written by libplist itself in XML or binary form.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <plist/plist.h>

namespace brindlewick::testing {

class PropertyListFixture {
  public:
    PropertyListFixture() : root_(plist_new_dict()) {}
    ~PropertyListFixture() { plist_free(root_); }
    PropertyListFixture(const PropertyListFixture&) = delete;
    PropertyListFixture& operator=(const PropertyListFixture&) = delete;

    PropertyListFixture& string(const std::string& key, const std::string& value) {
        plist_dict_set_item(root_, key.c_str(), plist_new_string(value.c_str()));
        return *this;
    }
    PropertyListFixture& boolean(const std::string& key, bool value) {
        plist_dict_set_item(root_, key.c_str(), plist_new_bool(value ? 1 : 0));
        return *this;
    }
    PropertyListFixture& integer(const std::string& key, std::int64_t value) {
        plist_dict_set_item(root_, key.c_str(), plist_new_uint(static_cast<std::uint64_t>(value)));
        return *this;
    }
    PropertyListFixture& strings(const std::string& key, const std::vector<std::string>& values) {
        plist_t array = plist_new_array();
        // The array takes over each string and the dictionary then takes over the array, so
        // neither is freed here.
        for (const auto& value : values) plist_array_append_item(array, plist_new_string(value.c_str()));
        plist_dict_set_item(root_, key.c_str(), array);
        return *this;
    }
    // A dictionary holding one boolean, as KeepAlive conditions or Sockets look.
    PropertyListFixture& dictionary(const std::string& key) {
        plist_t nested = plist_new_dict();
        plist_dict_set_item(nested, "SuccessfulExit", plist_new_bool(0));
        plist_dict_set_item(root_, key.c_str(), nested);
        return *this;
    }

    void write(const std::filesystem::path& file, bool binary = false) const {
        char* bytes = nullptr;
        std::uint32_t length = 0;
        if (binary)
            plist_to_bin(root_, &bytes, &length);
        else
            plist_to_xml(root_, &bytes, &length);
        // An output stream creates no folders, so they must exist before it opens the file.
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so its buffered output is
        // flushed before write() returns. The bytes were allocated by libplist and belong to the
        // caller, hence the free afterwards.
        std::ofstream(file, std::ios::binary).write(bytes, length);
        std::free(bytes);
    }

  private:
    plist_t root_;
};

} // namespace brindlewick::testing
