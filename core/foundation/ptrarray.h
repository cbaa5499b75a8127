// PTRARRAY: a reference-counted growable array shared by cursors, and ARRAYCURSOR, a
// position in one that holds a reference to it. The storage's capacity is the count
// rounded up to the instance's growth step.
#pragma once

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

// Raised for an index outside an array; callers catch it with catch-all handlers.
class ArrayIndexError : public std::out_of_range {
public:
    ArrayIndexError() : std::out_of_range("invalid key") {}
};

template <class T, unsigned Step> class PTRARRAY {
public:
    PTRARRAY() { Init(); }
    ~PTRARRAY() { Free(); }
    PTRARRAY(const PTRARRAY&) = delete;
    PTRARRAY& operator=(const PTRARRAY&) = delete;

    void Init() {
        refs = 0;
        count_ = 0;
        storage_ = nullptr;
    }

    static unsigned Capacity(unsigned n) { return (n + Step - 1) / Step * Step; }

    // Sets the element count: new elements are value-initialised, surplus ones destroyed;
    // the storage is re-made only when the rounded capacity changes (std::bad_alloc when
    // it cannot be had; the array is then unchanged). 0 frees the storage.
    void SetSize(unsigned n) {
        unsigned oldCapacity = Capacity(count_);
        unsigned newCapacity = Capacity(n);
        if (newCapacity != oldCapacity) {
            T* storage = nullptr;
            if (newCapacity != 0) {
                storage = static_cast<T*>(std::malloc(sizeof(T) * newCapacity));
                if (storage == nullptr) throw std::bad_alloc();
            }
            unsigned keep = n < count_ ? n : count_;
            for (unsigned i = 0; i < keep; ++i)
                new (&storage[i]) T(std::move(storage_[i]));
            for (unsigned i = 0; i < count_; ++i)
                storage_[i].~T();
            std::free(storage_);
            storage_ = storage;
            for (unsigned i = keep; i < n; ++i)
                new (&storage_[i]) T();
        } else {
            for (unsigned i = n; i < count_; ++i)
                storage_[i].~T();
            for (unsigned i = count_; i < n; ++i)
                new (&storage_[i]) T();
        }
        count_ = n;
    }

    bool IsValidIndex(unsigned i) const { return storage_ != nullptr && i < count_; }
    T* At(unsigned i) {
        if (!IsValidIndex(i)) throw ArrayIndexError();
        return &storage_[i];
    }
    unsigned NextIndex(unsigned i) const {
        if (!IsValidIndex(i + 1)) throw ArrayIndexError();
        return i + 1;
    }
    unsigned PrevIndex(unsigned i) const {
        if (i == 0 || !IsValidIndex(i - 1)) throw ArrayIndexError();
        return i - 1;
    }
    unsigned LastIndex() const { return count_ == 0 ? 0 : count_ - 1; }
    unsigned Count() const { return count_; }

    // Inserts value at i + 1 (at 0 when the array is empty) and answers that index.
    unsigned InsertAfter(unsigned i, const T& value) {
        unsigned at = count_ == 0 ? 0 : i + 1;
        if (at > count_) throw ArrayIndexError();
        T copy(value); // value may live in this array
        SetSize(count_ + 1);
        for (unsigned k = count_ - 1; k > at; --k)
            storage_[k] = std::move(storage_[k - 1]);
        storage_[at] = std::move(copy);
        return at;
    }

    void RemoveAt(unsigned i) {
        if (!IsValidIndex(i)) throw ArrayIndexError();
        for (unsigned k = i; k + 1 < count_; ++k)
            storage_[k] = std::move(storage_[k + 1]);
        SetSize(count_ - 1);
    }

    void Free() { SetSize(0); }

    unsigned refs; // the cursors sharing the array

private:
    unsigned count_;
    T* storage_;
};

// A position {index, array} in a shared array. Copies share the array; the last cursor
// to let go frees it.
template <class T, unsigned Step> class ARRAYCURSOR {
public:
    using Array = PTRARRAY<T, Step>;

    ARRAYCURSOR() = default;
    ARRAYCURSOR(const ARRAYCURSOR& other) { CopyArrayCursor(other); }
    ARRAYCURSOR& operator=(const ARRAYCURSOR& other) {
        if (this != &other) {
            ArrayCursorRelease();
            CopyArrayCursor(other);
        }
        return *this;
    }
    ~ARRAYCURSOR() { ArrayCursorRelease(); }

    // A new empty array (this cursor its only holder), rewound.
    void CreateArray() {
        ArrayCursorRelease();
        array_ = new Array();
        array_->refs = 1;
        index_ = 0;
    }
    // Rewinds; gives the cursor a new array when it has none.
    void EnsureArray() {
        index_ = 0;
        if (array_ == nullptr) CreateArray();
    }
    bool IsEmpty() const { return array_ == nullptr || !array_->IsValidIndex(0); }
    T& Item() { return *Checked()->At(index_); }
    T& ItemAtCursor() { return Item(); }
    // Inserts after the cursor's element and moves the cursor to the new element.
    void InsertAfter(const T& value) {
        EnsureArrayKeepIndex();
        index_ = array_->InsertAfter(index_, value);
    }
    void Advance() { index_ = Checked()->NextIndex(index_); }
    void RemoveCurrent() {
        Checked()->RemoveAt(index_);
        index_ = 0;
    }

    void CopyArrayCursor(const ARRAYCURSOR& other) {
        index_ = other.index_;
        array_ = other.array_;
        if (array_ != nullptr) ++array_->refs;
    }
    void ArrayCursorRelease() {
        if (array_ != nullptr && --array_->refs == 0) delete array_;
        array_ = nullptr;
        index_ = 0;
    }

    unsigned Index() const { return index_; }
    void SetIndex(unsigned index) { index_ = index; }
    Array* GetArray() const { return array_; }

private:
    Array* Checked() const {
        if (array_ == nullptr) throw ArrayIndexError();
        return array_;
    }
    void EnsureArrayKeepIndex() {
        if (array_ == nullptr) CreateArray();
    }

    unsigned index_ = 0;
    Array* array_ = nullptr;
};
