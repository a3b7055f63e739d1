// Every node of a scene graph, without recursion, so that a deep or long
// graph cannot exhaust the stack. A node is visited after its next sibling
// and first child have been noted, so the visit may delete it.
#pragma once

#include "scene/scene.h"

#include <vector>

namespace Heron {

template <class Visit>
void visitNodes(SceneNode* first, Visit visit)
{
    std::vector<SceneNode*> pending;
    if (first)
        pending.push_back(first);
    while (!pending.empty()) {
        SceneNode* node = pending.back();
        pending.pop_back();
        if (node->next)
            pending.push_back(node->next);
        if (node->firstChild)
            pending.push_back(node->firstChild);
        visit(node);
    }
}

} // namespace Heron
