#pragma once
// Writing a document whose one large array is written element by element, each element piece by piece,
// without the array (nor the whole text) ever held: a scan writes thousands of packages this way. The text is
// byte for byte what BrindlewickJSON::encode() gives for the json value of the same content. Included only by
// the files that write such a document or such an element; headers name the writer through
// models/BrindlewickJSONFwd.hpp.
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "models/BrindlewickJSONFwd.hpp"

namespace brindlewick::BrindlewickJSON {

// Writes one value of such an array straight into encodeTo's text, piece by piece, laid out as encode() lays out
// the json value of the same content: a record of a fixed form writes itself without being made a json value
// first (ManagedPackage::writeJSON). An object's members are each a key() and then its value, in the order
// encode() gives them (the order of the keys' bytes, as json's map keeps them), which the caller keeps; texts
// are copied or escaped (invalid UTF-8 as U+FFFD) as the serializer writes them.
class Writer {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view text);
    void boolean(bool value);
    void null();
    // Any json value, as encode() writes it at this place.
    void value(const json& value);

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

  private:
    struct Output;
    friend void encodeTo(std::ostream&, const json&, std::string_view, std::size_t,
                         const std::function<void(std::size_t, Writer&)>&, bool);
    Writer(Output& output, bool pretty, unsigned indent);
    // The separator and indent before a value that is an array's element.
    void beforeValue();
    void startLine();
    void open(char bracket, bool array);
    void close(char bracket);

    Output& output_;
    bool pretty_;
    unsigned indent_;
    // One entry per open container: bit 0 whether it is an array, bit 1 whether it has a member yet.
    std::string levels_;
};

// Writes to `out` what encode() gives for the object `head` with one member more, `key`, whose value is the
// array of `count` elements that item(i, writer) writes one at a time, in order: exactly one value each, the
// same text as the json value that holds the same. Each element is written on its own before the next is
// made. `head` must be an object without `key`. Stops early once `out` fails (a closed pipe); what was written
// stays written.
void encodeTo(std::ostream& out, const json& head, std::string_view key, std::size_t count,
              const std::function<void(std::size_t, Writer&)>& item, bool pretty);

} // namespace brindlewick::BrindlewickJSON
