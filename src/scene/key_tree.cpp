/*
 * Keeps curve keys in a height-balanced search tree ordered by time and finds the keys around a
 * given time. Insertion descends recursively to an empty link, then corrects balances and rotates
 * on the way back up, with grew telling each level whether the subtree below became taller. The
 * two bracketing searches walk down through the member cursor, so they write to the tree object
 * though not to its nodes. The tree owns its nodes, and clear ends the life of the pointers the
 * searches returned.
 */
#include "scene/key_tree.h"

namespace Heron {

namespace {

// The tree is balanced, so recursion goes no deeper than about 1.44 log2(n).
void destroy(CurveKey* node)
{
    if (!node)
        return;
    destroy(node->left);
    destroy(node->right);
    delete node;
}

} // namespace

KeyTree::~KeyTree() { clear(); }

void KeyTree::clear()
{
    destroy(root);
    root = nullptr;
    // The cursor may still point at a node just freed, so it is reset with the root.
    cursor = nullptr;
    count = 0;
    grew = false;
}

bool KeyTree::insert(KeyProbe& probe)
{
    grew = false;
    return insertAt(root, probe);
}

// slot is the parent's own link, or root, so storing into it hangs a new node or a rotated subtree
// in place without parent pointers.
bool KeyTree::insertAt(CurveKey*& slot, KeyProbe& probe)
{
    CurveKey* node = slot;
    if (!node) {
        // Nothing is changed on the way down, so an allocation that throws here leaves the tree as
        // it was.
        slot = new CurveKey(probe.time, std::move(probe.values));
        ++count;
        grew = true;
        return true;
    }
    const int32_t t = probe.key();
    if (t == node->key()) {
        grew = false;
        return false;
    }

    if (t < node->key()) {
        const bool inserted = insertAt(node->left, probe);
        if (!grew)
            return inserted;
        // A taller left side adds one to the balance: -1 becomes 0 and the height stays, 0 becomes
        // +1 and growth passes up, +1 would become +2 and is rotated back to its former height.
        if (node->balance == -1) {
            node->balance = 0;
            grew = false;
        } else if (node->balance == 0) {
            node->balance = +1;
        } else {
            CurveKey* l = node->left;
            if (l->balance == +1) {
                // Single right rotation.
                node->left = l->right;
                l->right = node;
                node->balance = 0;
                l->balance = 0;
                slot = l;
            } else {
                // Left-right double rotation around l's right child.
                CurveKey* g = l->right;
                l->right = g->left;
                g->left = l;
                node->left = g->right;
                g->right = node;
                // g's subtrees are shared out: if its left was the taller (+1), l takes that one
                // and node gets the shorter, leaving node at -1.
                node->balance = g->balance == +1 ? -1 : 0;
                l->balance = g->balance == -1 ? +1 : 0;
                g->balance = 0;
                slot = g;
            }
            grew = false;
        }
        return inserted;
    }

    const bool inserted = insertAt(node->right, probe);
    if (!grew)
        return inserted;
    if (node->balance == +1) {
        node->balance = 0;
        grew = false;
    } else if (node->balance == 0) {
        node->balance = -1;
    } else {
        CurveKey* r = node->right;
        if (r->balance == -1) {
            // Single left rotation.
            node->right = r->left;
            r->left = node;
            node->balance = 0;
            r->balance = 0;
            slot = r;
        } else {
            // Right-left double rotation around r's left child.
            CurveKey* g = r->left;
            r->left = g->right;
            g->right = r;
            node->right = g->left;
            g->left = node;
            node->balance = g->balance == -1 ? +1 : 0;
            r->balance = g->balance == +1 ? -1 : 0;
            g->balance = 0;
            slot = g;
        }
        grew = false;
    }
    return inserted;
}

const CurveKey* KeyTree::floor(int32_t t)
{
    const CurveKey* best = nullptr;
    cursor = root;
    while (cursor) {
        if (cursor->time == t)
            return cursor;
        if (cursor->time < t) {
            best = cursor;
            if (!cursor->right)
                return cursor;
            cursor = cursor->right;
        } else {
            // No earlier key lies below. With 100 at the root over 0 and 200, floor(150) returns
            // 100 from best, while floor(-5) never sets best and returns the key at 0.
            if (!cursor->left)
                return best ? best : cursor;
            cursor = cursor->left;
        }
    }
    return best;
}

const CurveKey* KeyTree::ceiling(int32_t t)
{
    const CurveKey* best = nullptr;
    cursor = root;
    while (cursor) {
        if (cursor->time == t)
            return cursor;
        if (cursor->time > t) {
            best = cursor;
            if (!cursor->left)
                return cursor;
            cursor = cursor->left;
        } else {
            // The mirror of floor: in the same tree, ceiling(250) finds no later key and returns
            // the key at 200.
            if (!cursor->right)
                return best ? best : cursor;
            cursor = cursor->right;
        }
    }
    return best;
}

const CurveKey* KeyTree::first() const
{
    const CurveKey* node = root;
    while (node && node->left)
        node = node->left;
    return node;
}

const CurveKey* KeyTree::last() const
{
    const CurveKey* node = root;
    while (node && node->right)
        node = node->right;
    return node;
}

} // namespace Heron
