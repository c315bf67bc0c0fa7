// The controls' markup (XML subset) reader and writer. The document text is kept whole; an index of
// fixed-size element records over it lets a cursor walk the tree, and writing splices element text
// into the same string. Texts are multi-byte (GBK): a lead byte and its trail byte are never split.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ctl {

// "<", "&" and ">" become entities; everything else is copied.
std::string EscapeMarkupText(const std::string& text);
// The five named entities and decimal or hexadecimal character references; anything else is kept.
std::string UnescapeMarkupText(const char* text, std::size_t size);

class MarkupDocument {
public:
    MarkupDocument();

    // Replaces the document and parses it; true when it is well formed. Null is the empty text.
    bool Load(const char* text);
    bool IsWellFormed() const;
    const std::string& Text() const { return m_text; }
    // The first problem parsing met, or a document-level verdict; empty when none.
    const std::string& Error() const { return m_error; }

    // Searches forward from the cursor; a null or empty name matches any element.
    bool FindElement(const char* name = nullptr);
    bool FindChildElement(const char* name = nullptr);
    bool EnterElement();
    bool LeaveElement();
    std::string ElementText() const;
    std::string ChildElementText() const;
    // The tag name of the current element ("" when none).
    std::string ElementName() const { return m_current ? NameOf(m_current) : std::string(); }
    // Write a new element after the current element (inside the parent), or after the current child
    // (inside the current element); the new element becomes current (current child).
    bool AppendElement(const char* name, const char* text);
    bool AppendChildElement(const char* name, const char* text);
    void ResetCursor();

    // Node type of the cursor: 1 while an element is current, 0 otherwise.
    int NodeType() const { return m_nodeType; }

private:
    struct Record {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        std::uint32_t tagLengths = 0; // start-tag length in the low 22 bits, end-tag length in the top 10
        std::uint32_t flagsLevel = 0; // level in the low 16 bits, flags above
        std::uint32_t parent = 0;
        std::uint32_t firstChild = 0;
        std::uint32_t next = 0;
        std::uint32_t prev = 0; // the first child's previous sibling is the last child
        std::uint32_t StartTag() const { return tagLengths & 0x3FFFFF; }
        std::uint32_t EndTag() const { return tagLengths >> 22; }
    };
    static_assert(sizeof(Record) == 32);

    struct Token;
    Token NextToken(std::size_t pos, std::size_t end) const;
    void Parse();
    void CloseNotEnded(std::uint32_t pos);
    void Problem(const std::string& text);
    std::uint32_t NewRecord(std::uint32_t parent);
    std::uint32_t FindAfter(std::uint32_t parent, std::uint32_t after, const char* name) const;
    bool NameMatches(std::uint32_t pos, const char* name, std::size_t nameLen) const;
    std::string NameOf(std::uint32_t pos) const;
    std::string TextOf(std::uint32_t pos) const;
    std::uint32_t Insert(std::uint32_t parent, std::uint32_t after, const char* name, const char* text);

    std::string m_text;
    std::string m_error;
    std::vector<Record> m_index;
    std::uint32_t m_parent = 0;
    std::uint32_t m_current = 0;
    std::uint32_t m_child = 0;
    int m_nodeType = 0;
};

} // namespace ctl
