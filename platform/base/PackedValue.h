#pragma once
// A large read-only value kept compactly.
//
// A Value spends about a hundred bytes of bookkeeping on every member and
// text besides the text itself: the organisation tree of a directory of
// 100,000 people takes some 160 MB that way. A PackedValue holds the same
// value in one buffer (every node a tag and its text or number, lists and
// dictionaries a table of where their children are), a fifth of that, and
// is never changed once made, so one copy is shared by every reader as a
// std::shared_ptr<const PackedValue>. Readers walk it through Node views,
// make the part they show (a row, a subtree) into a Value when they need
// one, or have it written out as JSON text in pieces.
//
// Member order is kept, as in Value. What toValue() gives is equal to the
// Value the packed one was made from; writeJson() writes the text
// Value::dump(-1, ' ', false, error_handler_t::replace) would.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/Value.h"

namespace platform {

class PackedValue {
 public:
  enum class Kind : uint8_t { Null, Boolean, Integer, Unsigned, Real, String, Binary, Array, Object };

  // A view of one node. Valid while its PackedValue lives.
  class Node {
   public:
    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    // Elements of a list or members of a dictionary; 0 for anything else.
    size_t size() const;
    bool empty() const { return size() == 0; }
    // The element, or the member's value, at `index` (< size()).
    Node operator[](size_t index) const;
    // The member's key at `index` (< size()) of a dictionary.
    std::string_view key(size_t index) const;
    // The first member named `key`; nullopt when there is none or this is
    // not a dictionary.
    std::optional<Node> find(std::string_view key) const;

    // Scalars; a node of another kind gives the empty or zero value.
    // Numbers are converted between their kinds as Value::get<>() converts
    // them (JSON text gives a positive integer as unsigned).
    std::string_view string() const;
    bool boolean() const;
    int64_t integer() const;
    uint64_t unsignedInteger() const;
    double real() const;

    // This node and everything below it as a Value.
    Value toValue() const;

   private:
    friend class PackedValue;
    Node(const PackedValue* owner, uint32_t at) : owner_(owner), at_(at) {}
    const uint8_t* data() const;
    const PackedValue* owner_;
    uint32_t at_;
  };

  // Makes a PackedValue from the bottom up: leaves first, then each list or
  // dictionary from the positions of its children, which may have been
  // written anywhere before it. The buffer grows in place (pages are moved,
  // not copied), so building a large value never needs twice its size.
  class Builder {
   public:
    using Offset = uint32_t;
    struct Member {
      uint32_t key;  // from key()
      Offset value;
    };

    Builder();
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    Offset null();
    Offset boolean(bool value);
    Offset integer(int64_t value);
    Offset unsignedInteger(uint64_t value);
    Offset real(double value);
    Offset string(std::string_view text);
    Offset binary(std::span<const uint8_t> bytes);
    // The number of a member name, the same for the same name.
    uint32_t key(std::string_view name);
    Offset array(std::span<const Offset> elements);
    Offset object(std::span<const Member> members);
    // A whole Value, written below the nodes made so far.
    Offset value(const Value& value);

    // The text of a string node written earlier.
    std::string_view stringAt(Offset at) const;

    // False once the value outgrew what the format can address (4 GB) or
    // memory ran out; finish() then gives null.
    bool ok() const { return ok_; }
    // The value whose top node is `root`; the builder is empty afterwards.
    std::shared_ptr<const PackedValue> finish(Offset root);

   private:
    uint8_t* reserve(size_t bytes);
    Offset put(const void* bytes, size_t size);

    uint8_t* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
    bool ok_ = true;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, uint32_t> keyIndex_;
  };

  // Reads JSON text into a Builder node by node, without a Value of the
  // whole: an nlohmann SAX handler. Nesting deeper than kMaxJsonDepth fails
  // the parse.
  class JsonReader : public nlohmann::json_sax<Value> {
   public:
    explicit JsonReader(Builder& builder) : builder_(builder) {}
    // The top node once the parse has ended well.
    std::optional<Builder::Offset> result() const { return result_; }

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t value, const string_t&) override;
    bool string(string_t& value) override;
    bool binary(binary_t& value) override;
    bool start_object(size_t) override;
    bool key(string_t& name) override;
    bool end_object() override;
    bool start_array(size_t) override;
    bool end_array() override;
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

   private:
    struct Frame {
      bool object = false;
      uint32_t pendingKey = 0;
      std::vector<Builder::Offset> elements{};
      std::vector<Builder::Member> members{};
    };
    bool add(Builder::Offset node);

    Builder& builder_;
    std::vector<Frame> frames_;
    std::optional<Builder::Offset> result_;
  };

  ~PackedValue();
  PackedValue(const PackedValue&) = delete;
  PackedValue& operator=(const PackedValue&) = delete;

  // An empty list.
  static std::shared_ptr<const PackedValue> emptyArray();
  static std::shared_ptr<const PackedValue> fromValue(const Value& value);
  // Null when the text is not JSON.
  static std::shared_ptr<const PackedValue> parseJson(std::string_view text);

  Node root() const { return Node(this, root_); }
  Value toValue() const { return root().toValue(); }
  // The JSON text of the whole value, handed to `write` in pieces of a few
  // kilobytes; false when `write` refused one.
  bool writeJson(const std::function<bool(std::string_view)>& write) const;
  static bool writeJson(Node node, const std::function<bool(std::string_view)>& write);
  // Bytes held.
  size_t byteSize() const { return size_; }

 private:
  PackedValue() = default;

  uint8_t* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  uint32_t root_ = 0;
  std::vector<std::string> keys_;
};

}  // namespace platform
