/*
 * Keeps a set of nodes in the order they were added: a list holds the nodes and a hash index maps
 * each node's identity to its list position, so every change must touch both.
 */
#include "core/layout/markednodes.h"

const void* MarkedNodes::Key(IXMLDOMNode* node) {
    IUnknownPtr identity(node);
    return identity.GetInterfacePtr();
}

bool MarkedNodes::Contains(IXMLDOMNode* node) const {
    return node != nullptr && index_.count(Key(node)) != 0;
}

void MarkedNodes::Add(IXMLDOMNode* node) {
    if (node == nullptr) return;
    const void* key = Key(node);
    if (index_.count(key) != 0) return;
    index_.emplace(key, order_.insert(order_.end(), IXMLDOMNodePtr(node)));
    // A real insertion is what counts; Remove, Erase and clear leave the number as it is.
    ++additions_;
}

bool MarkedNodes::Remove(IXMLDOMNode* node) {
    if (node == nullptr) return false;
    auto found = index_.find(Key(node));
    if (found == index_.end()) return false;
    order_.erase(found->second);
    index_.erase(found);
    return true;
}

MarkedNodes::const_iterator MarkedNodes::Erase(const_iterator at) {
    index_.erase(Key(at->GetInterfacePtr()));
    return order_.erase(at);
}

void MarkedNodes::clear() {
    index_.clear();
    order_.clear();
}
