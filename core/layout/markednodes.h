// The elements that carry a relayout mark, in the order they were marked: looked up,
// added and removed by the node's identity at a constant cost, so that laying out a
// document with many marks costs what the marks cost (a layout asks at every element
// start it reaches whether the element is marked).
#pragma once

#include "platform/msxml.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

class MarkedNodes {
public:
    using List = std::list<IXMLDOMNodePtr>;
    using const_iterator = List::const_iterator;

    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }

    bool Contains(IXMLDOMNode* node) const;
    // Adds the node at the end unless it is there already.
    void Add(IXMLDOMNode* node);
    // Removes the node; false when it was not there.
    bool Remove(IXMLDOMNode* node);
    // Removes the entry and returns the one after it.
    const_iterator Erase(const_iterator at);
    void clear();
    // How many nodes were added so far (a change of it tells that the set grew).
    uint64_t Additions() const { return additions_; }

private:
    // The identity of a node: the object behind all of its interfaces.
    static const void* Key(IXMLDOMNode* node);

    List order_;
    std::unordered_map<const void*, List::iterator> index_;
    uint64_t additions_ = 0;
};
