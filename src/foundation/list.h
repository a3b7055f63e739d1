// A doubly linked list of fixed-size records with a sentinel head node and a
// cursor. Its user is the archive, which keeps its directory records here.
// Misuse is reported through Exception with category and code None, so the
// detail is the whole message.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Heron {

class List {
public:
    // One archive directory record.
    static constexpr size_t RecordSize = 136;

    struct Node {
        uint8_t payload[RecordSize];
        Node* next;
        Node* prev;
    };

    // Allocates the sentinel; throws "List: NO MEM" when that fails.
    List();
    ~List();
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return head == tail; }
    // Throws "Empty List" when the list holds no record.
    void checkNotEmpty() const;
    // Throws "Empty List" when the cursor stands on the last node.
    void checkHasNext() const;

    // Copies one record of RecordSize bytes into a new node after `tail`.
    // Throws "List: NO MEM" when the node cannot be allocated.
    void append(const void* record);

    // Traversal: rewind() puts the cursor on the sentinel; while hasNext(),
    // advance() moves it to the next node and returns that node's payload.
    void rewind() { current = head; }
    bool hasNext() const { return current->next != nullptr; }
    uint8_t* advance();

    size_t count() const;
    // Releases every record; the list is empty afterwards.
    void clear();

    Node* head;
    Node* tail;
    Node* current;
};

} // namespace Heron
