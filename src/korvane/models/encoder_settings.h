#pragma once
// The base of the twenty-seven encoder settings records, and AnySettings, the
// value-like holder of one of them (what VideoSettings keeps).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "korvane/models/record.h"

namespace korvane {

struct EncoderSettings {
    std::string max_muxing_queue_size = "1024";
    std::string pix_fmt = "yuv420p10le";
    std::string extra;
    bool extra_both_passes = false;
    // The encoder's display name. It is each record's first own field, so
    // every record's table lists it right after the four fields above.
    std::string name;

    virtual ~EncoderSettings() = default;

    // Every field, base fields first, in the record's order.
    virtual ordered_json dump() const = 0;
    // The fields one at a time (records::field_infos, read_field and
    // assign_field of the concrete record): a value that does not fit raises
    // the loader's records::ValidationError; an unknown name reads as nothing
    // and assigns nothing (false).
    virtual std::vector<records::FieldInfo> fields() const = 0;
    virtual std::optional<ordered_json> read_field(std::string_view field) const = 0;
    virtual bool assign_field(std::string_view field, const ordered_json& value) = 0;
    virtual std::unique_ptr<EncoderSettings> clone() const = 0;
    // The record type's name, such as "x265Settings".
    virtual std::string_view record_name() const = 0;

    KV_RECORD(EncoderSettings, KV_FIELD(max_muxing_queue_size), KV_FIELD(pix_fmt), KV_FIELD(extra),
              KV_FIELD(extra_both_passes))

protected:
    explicit EncoderSettings(std::string_view display_name, std::string default_pix_fmt = "yuv420p10le")
        : pix_fmt(std::move(default_pix_fmt)), name(display_name) {}
    EncoderSettings(const EncoderSettings&) = default;
    EncoderSettings& operator=(const EncoderSettings&) = default;
    EncoderSettings(EncoderSettings&&) = default;
    EncoderSettings& operator=(EncoderSettings&&) = default;
};

// Supplies the virtual members of a concrete settings record from its table.
// Each concrete record also declares `key`, the name a profile stores it
// under, and `display_name`, its encoder's name and the default of `name`.
template <class D>
struct SettingsRecord : EncoderSettings {
    explicit SettingsRecord(std::string_view display_name, std::string default_pix_fmt = "yuv420p10le")
        : EncoderSettings(display_name, std::move(default_pix_fmt)) {}
    // Declared only: a class template's virtual members are compiled in
    // every unit that names the class, so they are defined in
    // settings_record_code.h and compiled with the record's own code.
    ordered_json dump() const override;
    std::vector<records::FieldInfo> fields() const override;
    std::optional<ordered_json> read_field(std::string_view field) const override;
    bool assign_field(std::string_view field, const ordered_json& value) override;
    std::unique_ptr<EncoderSettings> clone() const override;
    std::string_view record_name() const override;
};

// Names, inside namespace korvane after a settings record, the code that
// KV_SETTINGS_RECORD_CODE (settings_record_code.h) compiles for it in one
// unit: its table's code and the members above.
#define KV_SETTINGS_RECORD_CODE_ELSEWHERE(Type) \
    KV_RECORD_CODE_ELSEWHERE(Type)              \
    extern template struct SettingsRecord<Type>;

// Holds one settings record of any of the 27 types, or none; copies deeply.
class AnySettings {
public:
    AnySettings() = default;
    AnySettings(std::nullptr_t) {}
    template <class T>
        requires std::derived_from<std::decay_t<T>, EncoderSettings>
    AnySettings(T&& record) : ptr_(std::make_unique<std::decay_t<T>>(std::forward<T>(record))) {}
    explicit AnySettings(std::unique_ptr<EncoderSettings> ptr) : ptr_(std::move(ptr)) {}

    AnySettings(const AnySettings& o) : ptr_(o.ptr_ ? o.ptr_->clone() : nullptr) {}
    AnySettings& operator=(const AnySettings& o) {
        if (this != &o) ptr_ = o.ptr_ ? o.ptr_->clone() : nullptr;
        return *this;
    }
    AnySettings(AnySettings&&) noexcept = default;
    AnySettings& operator=(AnySettings&&) noexcept = default;

    explicit operator bool() const { return static_cast<bool>(ptr_); }
    bool has_value() const { return static_cast<bool>(ptr_); }
    EncoderSettings* get() { return ptr_.get(); }
    const EncoderSettings* get() const { return ptr_.get(); }
    EncoderSettings* operator->() { return ptr_.get(); }
    const EncoderSettings* operator->() const { return ptr_.get(); }
    EncoderSettings& operator*() { return *ptr_; }
    const EncoderSettings& operator*() const { return *ptr_; }

    // The record as its concrete type, or nullptr when it is another type (or none).
    template <class T>
    T* as() {
        return dynamic_cast<T*>(ptr_.get());
    }
    template <class T>
    const T* as() const {
        return dynamic_cast<const T*>(ptr_.get());
    }
    void reset() { ptr_.reset(); }

private:
    std::unique_ptr<EncoderSettings> ptr_;
};

// Builds the record whose type's `display_name` is the stored `name`.
AnySettings load_encoder_settings(const ordered_json& stored);

namespace records {

template <>
struct Codec<AnySettings> {
    static constexpr std::string_view kind = "settings map";
    static bool accepts(const json& v) { return v.is_null() || v.is_object(); }
    static void load(AnySettings& out, const json& v) {
        if (v.is_null()) out.reset();
        else if (!v.is_object()) throw Invalid{"expected a map, got " + describe(v)};
        else out = load_encoder_settings(v);
    }
    static void dump(const AnySettings& v, json& out) {
        if (v) out = v->dump();
        else out = nullptr;
    }
};

}  // namespace records
}  // namespace korvane
