// The balanced (AVL) tree that holds a curve's keys ordered by time, with
// the two bracketing searches that evaluation needs.
#pragma once

#include <cstdint>
#include <memory>

namespace Heron {

// What the tree orders by: one integer key.
class KeyedItem {
public:
    virtual int32_t key() const = 0;

protected:
    ~KeyedItem() = default;
};

class CurveKey final : public KeyedItem {
public:
    CurveKey(int32_t time_, std::unique_ptr<float[]> values_) : time(time_), values(std::move(values_)) { }

    int32_t key() const override { return time; }

    int32_t time;
    std::unique_ptr<float[]> values; // the curve's dimension of floats
    CurveKey* left = nullptr;
    CurveKey* right = nullptr;
    int32_t balance = 0; // height of left minus height of right: -1, 0, +1
};

// A key about to be inserted: its time and the values it would own.
class KeyProbe final : public KeyedItem {
public:
    KeyProbe(int32_t time_, std::unique_ptr<float[]> values_) : time(time_), values(std::move(values_)) { }

    int32_t key() const override { return time; }

    int32_t time;
    std::unique_ptr<float[]> values;
};

class KeyTree {
public:
    KeyTree() = default;
    ~KeyTree();
    KeyTree(const KeyTree&) = delete;
    KeyTree& operator=(const KeyTree&) = delete;

    // Takes the probe's values into a new node. A time already in the tree
    // keeps the key that is there; returns false then and drops the values.
    bool insert(KeyProbe& probe);
    void clear();

    // The key with the greatest time <= t; when every key is later, the
    // earliest key. Null only for an empty tree.
    const CurveKey* floor(int32_t t);
    // The key with the least time >= t; when every key is earlier, the
    // latest key. Null only for an empty tree.
    const CurveKey* ceiling(int32_t t);

    const CurveKey* first() const;
    const CurveKey* last() const;
    uint32_t size() const { return count; }
    bool empty() const { return root == nullptr; }

    bool grew = false; // scratch: the subtree grew during insertion
    CurveKey* root = nullptr;
    CurveKey* cursor = nullptr; // where the last search stopped

private:
    bool insertAt(CurveKey*& slot, KeyProbe& probe);
    uint32_t count = 0;
};

} // namespace Heron
