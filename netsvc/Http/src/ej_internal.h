// The script engine's state shared by the lexer and the parser.
#pragma once

#include "webs_internal.h"

#include <climits>
#include <cstdint>
#include <string_view>

namespace ej {

enum Tok {
    T_ERR = -1,
    T_LPAREN,
    T_RPAREN,
    T_IF,
    T_ELSE,
    T_LBRACE,
    T_RBRACE,
    T_LOGICAL,
    T_EXPR,
    T_SEMI,
    T_LITERAL,
    T_FUNCTION,
    T_NEWLINE,
    T_ID,
    T_EOF,
    T_COMMA,
    T_VAR,
    T_ASSIGN,
    T_FOR,
    T_INCDEC,
    T_RETURN,
};

enum Op {
    OP_LT = 1,
    OP_LE,
    OP_GT,
    OP_GE,
    OP_EQ,
    OP_NE,
    OP_NOT,
    OP_PLUS,
    OP_MINUS,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_LSHIFT,
    OP_RSHIFT,
    OP_INC,
    OP_DEC,
    OP_AND,
    OP_OR,
};

// The tokens of one script remembered by where they start, so that a loop body, or a page run
// again and again, is read byte by byte only once. The lexer's result depends on nothing but the
// text from that position and whether a statement may start there, so a remembered token is the
// token read afresh: its kind, operator, text, end and the line ends it passes. Errors are not
// remembered (they are read again to report where they stand).
class TokenMemo {
public:
    explicit TokenMemo(std::string script) : script_(std::move(script)) {}
    const std::string& Script() const { return script_; }

    static constexpr int kNoOp = INT_MIN;            // the token sets no operator
    static constexpr size_t kScriptMax = 256 * 1024; // longer scripts are not remembered
    struct Entry {
        Tok tid;
        int op;
        uint32_t end;
        uint32_t lines;
        uint32_t textAt;
        uint32_t textLength;
    };
    const Entry* Find(size_t position, bool statement) const {
        const size_t slot = position * 2 + (statement ? 1 : 0);
        return slot < slots_.size() && slots_[slot] != 0 ? &entries_[slots_[slot] - 1] : nullptr;
    }
    std::string_view Text(const Entry& entry) const {
        return std::string_view(texts_).substr(entry.textAt, entry.textLength);
    }
    void Remember(size_t position, bool statement, Tok tid, int op, size_t end, int lines,
                  std::string_view text);

private:
    std::string script_;
    std::vector<uint32_t> slots_; // two per position (expression, statement): entry number + 1, or 0
    std::vector<Entry> entries_;
    std::string texts_;
};

struct Engine {
    webs::VarTable* globals = nullptr;
    std::unique_ptr<webs::VarTable> ownGlobals;
    std::vector<std::unique_ptr<webs::VarTable>> blocks;
    ProcedureTable* procedures = nullptr;
    std::unique_ptr<ProcedureTable> ownProcedures;
    std::string result;
    std::string error;
    void* user = nullptr;
    long budget = 100000;
    long steps = 0;
    int depth = 0;
    int eid = -1;

    // Input: the script text in a ring of the server's pool, read from its read position (the
    // whole script stays in the ring from its start, so a position can be returned to), the line,
    // the token text in a ring of its own, and one token given back.
    webs::ringq_t script;
    int line = 1;
    bool hasPutback = false;
    Tok putbackId = T_EOF;
    std::string putbackText;
    int putbackOp = 0;
    webs::ringq_t token;
    int op = 0;
    TokenMemo* memo = nullptr; // the tokens of the script being read
    std::string_view tokenText;

    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() {
        webs::ringqClose(&script);
        webs::ringqClose(&token);
    }
};

constexpr int kTokenRingSize = 110;
constexpr int kScriptRingSize = 1023;

// The reading position in the script (bytes from its start) and a move to one.
size_t Position(const Engine& e);
void SetPosition(Engine& e, size_t position);
std::string ScriptText(const Engine& e); // the whole script
size_t ScriptSize(const Engine& e);
// The text of the last token, valid until the next token is read: the token ring's text (it is
// filled from its start and never read, so its text is one run), a remembered token's text or the
// text of the token given back.
inline std::string_view TokenText(const Engine& e) {
    return e.tokenText;
}

Tok Lex(Engine& e, bool statement);
void Putback(Engine& e, Tok tid);
void SetError(Engine& e, const std::string& message);

} // namespace ej
