#include "core/foundation/formats.h"

#include "core/foundation/langcodes.h"
#include "platform/win32/user.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// The largest resolved magnitude: one more would read as a tagged percentage.
constexpr int64_t kMaxResolved = kPercentTag - 1;

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxResolved, kMaxResolved));
}

int16_t Saturate16(int32_t value) {
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The system's window-text colour.
COLORREF WindowTextColour() {
    return GetSysColor(COLOR_WINDOWTEXT);
}

// The family every format starts from, held for the life of the process.
const STRHANDLE& DefaultFamily() {
    static const STRHANDLE arial(u"Arial");
    return arial;
}

// The string slots of a character record.
constexpr int kCharStringSlots[] = {kCharFontFamily, kCharImageSource, kCharHelpText};

// A record as it is interned: absent value words are zeroed (and the spare word of a
// character record), so that formats that read the same are the same bytes.
template <typename R> R Canonical(const R& record) {
    R canonical;
    canonical.CopyFrom(record);
    for (int i = 0; i < R::kCount; ++i) {
        if (!canonical.IsSet(i)) canonical.values[i] = 0;
    }
    return canonical;
}

// A newly stored record keeps its strings alive for as long as it lives (for ever).
void HoldStrings(const CharProps& record) {
    for (int slot : kCharStringSlots) {
        if (record.IsSet(slot) && record.values[slot] != MHEAP_NONE)
            STRTABLE::Global().AddRef(record.values[slot]);
    }
}
void HoldStrings(const BlockProps&) {}

// The handles of the records already stored, keyed by the whole record. The table itself
// hashes only the first half of a record, so formats that differ only in their later
// slots (help texts, leader and rule settings) would share one chain there; this index
// keeps every repeated look-up a single hash look-up. Records are never freed, so an
// entry never goes stale.
template <typename R> class InternIndex {
public:
    static InternIndex& Instance() {
        static InternIndex index;
        return index;
    }

    // The handle of an equal record with one more reference, or BLOB_NONE.
    BLOBHANDLE Find(const R& record) {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = handles_.find(KeyOf(record));
        if (found == handles_.end()) return BLOB_NONE;
        BlobTable::Global().AddRef(found->second);
        return found->second;
    }

    void Remember(const R& record, BLOBHANDLE handle) {
        std::lock_guard<std::mutex> guard(lock_);
        handles_.emplace(KeyOf(record), handle);
    }

private:
    using Key = std::array<BYTE, sizeof(R)>;
    struct KeyHash {
        size_t operator()(const Key& key) const {
            return std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        }
    };
    static Key KeyOf(const R& record) {
        Key key;
        std::memcpy(key.data(), &record, sizeof(R));
        return key;
    }

    std::mutex lock_;
    std::unordered_map<Key, BLOBHANDLE, KeyHash> handles_;
};

// The default record of a class, interned on first use and kept for the process.
template <typename R> BLOBHANDLE DefaultHandle() {
    static const BLOBHANDLE handle = [] {
        R record;
        record.SetDefaults();
        PropRef<R> ref;
        ref.SetRecord(record);
        BlobTable::Global().AddRef(ref.Handle()); // the process's own reference
        return ref.Handle();
    }();
    return handle;
}

} // namespace

// ---- Tagged percentages ----

int32_t BiasInt(int32_t percent) {
    const int32_t p = std::clamp<int32_t>(percent, -kMaxResolved, kMaxResolved);
    return p > 0 ? p + kPercentTag : p - kPercentTag;
}

bool IsPercentValue(int32_t value) {
    return value > kMaxResolved || static_cast<int64_t>(value) < -kMaxResolved;
}

int32_t PercentOf(int32_t tagged) {
    if (!IsPercentValue(tagged)) return tagged;
    return tagged > 0 ? tagged - kPercentTag : tagged + kPercentTag;
}

int32_t PropValue::Resolve(int32_t value, int32_t base) {
    if (!IsPercentValue(value)) return value;
    const int64_t percent = PercentOf(value);
    // A percentage of a percentage stays a (combined) percentage.
    if (IsPercentValue(base)) return BiasInt(Saturate(percent * PercentOf(base) / 100));
    return Saturate(percent * base / 100);
}

// ---- Records ----

void CharProps::SetDefaults() {
    static const int32_t defaults[kCount] = {240,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             0,
                                             MHEAP_NONE /* family, below */,
                                             0,
                                             0,
                                             0,
                                             static_cast<int32_t>(kNoLanguage),
                                             2,
                                             4,
                                             0,
                                             0,
                                             0,
                                             240,
                                             0,
                                             100 << 2 | 1,
                                             0,
                                             0,
                                             0,
                                             3,
                                             20,
                                             0,
                                             0,
                                             MHEAP_NONE};
    std::copy(std::begin(defaults), std::end(defaults), values);
    values[kCharFontFamily] = DefaultFamily().Index();
    SetMask(0x1FFFFFFF);
    spare = 0;
}

void CharProps::MergeResolved(const CharProps& upper) {
    const uint64_t upperMask = upper.Mask();
    for (int i = 0; i < kCount; ++i) {
        if (upperMask & (uint64_t{1} << i))
            values[i] = PropValue::Resolve(upper.values[i], values[i]);
    }
    SetMask(Mask() | upperMask);
}

void CharProps::ToFontSpec(FontSpec& spec) const {
    if (IsSet(kCharFontFamily))
        spec.family.FromIndex(values[kCharFontFamily]);
    else
        spec.family = DefaultFamily();
    spec.size = IsSet(kCharFontSize) ? Saturate16(values[kCharFontSize]) : 0;
    spec.colour =
        IsSet(kCharColour) ? static_cast<COLORREF>(values[kCharColour]) : WindowTextColour();
    uint16_t style = 0;
    if (IsSet(kCharBold) && values[kCharBold]) style += 4;
    if (IsSet(kCharItalic) && values[kCharItalic]) style += 8;
    if (IsSet(kCharLineThrough) && values[kCharLineThrough]) style += 16;
    if (IsSet(kCharDecoration)) {
        switch (values[kCharDecoration]) {
        case 1:
            style += 32;
            break;
        case 2:
            style += 64;
            break;
        case 3:
            style += 16;
            break;
        default:
            break;
        }
    }
    if (IsSet(kCharBaselineShift)) {
        if (values[kCharBaselineShift] == 1)
            style += 1;
        else if (values[kCharBaselineShift] == 2)
            style += 2;
    }
    if (IsSet(kCharCase) && values[kCharCase]) style += 128;
    spec.style = style;
    spec.extra = IsSet(kCharLetterSpacing) ? Saturate16(values[kCharLetterSpacing]) : 0;
}

void BlockProps::SetDefaults() {
    std::fill(std::begin(values), std::end(values), 0);
    values[kBlockLineHeight] = 0x00640000; // factor 100 percent, no fixed height
    values[kBlockBackground] = static_cast<int32_t>(0xFF000000u); // transparent
    for (int side = 0; side < 4; ++side)
        values[kBlockBorderWidthLeft + side] = 30;
    values[kBlockListStyle] = 2;
    values[kBlockListPosition] = 2;
    SetMask(~uint64_t{0});
}

// ---- Handles ----

template <typename R> void PropRef<R>::Assign(const PropRef& other) {
    if (other.handle_ == handle_) return;
    BlobTable::Global().AddRef(other.handle_);
    Release();
    handle_ = other.handle_;
}

template <typename R> void PropRef<R>::SetDefault() {
    Release();
    handle_ = DefaultHandle<R>();
    BlobTable::Global().AddRef(handle_);
}

template <typename R> void PropRef<R>::Intern(const R& record, R* stored) {
    const R canonical = Canonical(record);
    InternIndex<R>& index = InternIndex<R>::Instance();
    BLOBHANDLE handle = index.Find(canonical);
    if (handle == BLOB_NONE) {
        BlobTable& table = BlobTable::Global();
        handle = table.Add(&canonical, sizeof canonical);
        if (table.RefCount(handle) == 1) HoldStrings(canonical);
        index.Remember(canonical, handle);
    }
    Release();
    handle_ = handle;
    if (stored) *stored = canonical;
}

template <typename R> void PropRef<R>::SetRecord(const R& record) {
    Intern(record, nullptr);
}

template <typename R> void PropRef<R>::SetRecord(const R& record, R& stored) {
    Intern(record, &stored);
}

template <typename R> void PropRef<R>::MergeFrom(const R& upper) {
    R merged;
    MergeFrom(upper, merged);
}

template <typename R> void PropRef<R>::MergeFrom(const R& upper, R& merged) {
    R current;
    Fetch(current);
    if constexpr (std::is_same_v<R, CharProps>)
        current.MergeResolved(upper);
    else
        current.Merge(upper);
    Intern(current, &merged);
}

template <typename R> void PropRef<R>::Fetch(R& record) const {
    record = R();
    BlobTable::Global().CopyBytes(handle_, &record);
}

template <typename R> DWORD PropRef<R>::Read(void* buffer) const {
    return BlobTable::Global().CopyBytes(handle_, buffer);
}

template <typename R> const R* PropRef<R>::Record() const {
    return reinterpret_cast<const R*>(BlobTable::Global().Data(handle_));
}

template <typename R> int32_t PropRef<R>::Get(int n) const {
    const R* record = Record();
    return record ? record->Get(n) : kPropAbsent;
}

template <typename R> bool PropRef<R>::IsSet(int n) const {
    const R* record = Record();
    return record && record->IsSet(n);
}

template <typename R> void PropRef<R>::Release() {
    if (handle_ == BLOB_NONE) return;
    BlobTable::Global().Release(handle_);
    handle_ = BLOB_NONE;
}

template class PropRef<CharProps>;
template class PropRef<BlockProps>;

void BlockPropRef::Set(int n, int32_t value) {
    BlockProps record;
    Fetch(record);
    record.Put(n, value);
    SetRecord(record);
}
