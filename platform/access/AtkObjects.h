// The ATK objects of the accessibility tree: one for each node a reader
// has met, made on the bridge's thread and used only there.
#pragma once

#include <atk/atk.h>

#include <AccessTree.h>

namespace vorn::access {

// The object of the handle's node, made when it is first asked for (a new
// reference is not taken); null for a node that is not there.
AtkObject* ObjectFor(const Handle& handle);
// The object when one was made, else null.
AtkObject* ExistingObject(const NodeKey& key);
AtkObject* RootObject();

// Reads the object's node again and tells what changed: its states, name
// and value. A node that went becomes defunct and is forgotten.
void Refresh(AtkObject* object);
// The same for the object's children: each one added or removed.
void RefreshChildren(AtkObject* object);
// The text changed: the old text goes and the new comes.
void RefreshText(AtkObject* object);
// The caret or the selection moved.
void RefreshCaret(AtkObject* object);
// Every object made for a node of the view (its menus, items and cells).
void RefreshParts(const NodeKey& view);
// Every object of the window's nodes becomes defunct and is forgotten.
void ForgetWindow(const NodeKey& window);
// Whether the object's node went.
bool IsDefunct(AtkObject* object);
// The node the object stands for.
const Handle* HandleOf(AtkObject* object);
// What was last read of it, and what the bus was last told of it.
const Node* LastNode(AtkObject* object);
const Node* ToldNode(AtkObject* object);

} // namespace vorn::access
