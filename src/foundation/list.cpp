/*
 * Keeps records in nodes linked behind a sentinel that holds no record, so the list is empty
 * exactly when head and tail are the same node. Appending leaves the cursor alone; traversal moves
 * nothing else.
 */
#include "foundation/list.h"

#include "foundation/exception.h"

#include <cstring>
#include <new>

namespace Heron {

namespace {

[[noreturn]] void fail(const char* message)
{
    throw Exception(Exception::Category::None, Exception::Code::None, message);
}

List::Node* newNode()
{
    List::Node* node = new (std::nothrow) List::Node;
    if (!node)
        fail("List: NO MEM");
    node->next = nullptr;
    node->prev = nullptr;
    return node;
}

} // namespace

// Relies on head being declared before tail and current, since members are initialised in
// declaration order.
List::List() : head(newNode()), tail(head), current(head) { }

List::~List()
{
    clear();
    delete head;
}

// Removes from the front with the cursor held on the sentinel; taking the last record sets tail
// back to head, which ends the loop.
void List::clear()
{
    current = head;
    while (!empty()) {
        Node* doomed = current->next;
        if (doomed == tail) {
            tail = current;
            current->next = nullptr;
            if (current->prev)
                current = current->prev;
        } else {
            current->next = doomed->next;
            doomed->next->prev = current;
        }
        delete doomed;
    }
    current = head;
}

void List::checkNotEmpty() const
{
    if (head == tail)
        fail("Empty List");
}

void List::checkHasNext() const
{
    if (current->next == nullptr)
        fail("Empty List");
}

void List::append(const void* record)
{
    // Allocated before any link changes, so a failed allocation leaves the list as it was.
    Node* node = newNode();
    std::memcpy(node->payload, record, RecordSize);
    node->prev = tail;
    tail->next = node;
    tail = node;
}

uint8_t* List::advance()
{
    checkHasNext();
    current = current->next;
    return current->payload;
}

size_t List::count() const
{
    size_t n = 0;
    for (const Node* node = head->next; node; node = node->next)
        ++n;
    return n;
}

} // namespace Heron
