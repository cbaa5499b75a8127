// The interaction mode as the document sees it: the document holds the current mode and
// deletes it when it closes; a pushed mode links to the one it replaced. The modes
// themselves come with the interaction code.
#pragma once

class DOC;

class SELOBJ {
public:
    SELOBJ(DOC* doc, SELOBJ* previous) : doc_(doc), previous_(previous) {}
    // Clears the document's current-mode reference when this is the current mode.
    virtual ~SELOBJ();
    SELOBJ(const SELOBJ&) = delete;
    SELOBJ& operator=(const SELOBJ&) = delete;

    // Lets go of what the mode holds (its nodes, hot spots, captured input) before it is
    // deleted.
    virtual void Clear() {}
    // The mode's copy and delete operations (the clipboard commands and a paste over a
    // selection call them); false where the mode has none.
    virtual bool Copy() { return false; }
    virtual bool Delete() { return false; }

    DOC* Document() const { return doc_; }
    SELOBJ* Previous() const { return previous_; }

private:
    DOC* doc_;
    SELOBJ* previous_;
};
