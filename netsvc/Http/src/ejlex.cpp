// The script lexer: one token per call over the script text of an engine's input.
#include "ej_internal.h"

#include <algorithm>
#include <cstring>

namespace ej {

namespace {

// Takes an int because Get returns a negative value at the end of the script; that value lies in
// none of the ranges, so loops over identifier bytes stop there.
bool IdentChar(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_';
}
bool IdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
}

int Get(Engine& e) {
    return webs::ringqGetc(&e.script);
}
// Gives back the byte just read: the whole script stays in the ring, so the read position only
// steps back over it.
void Unget(Engine& e, int c) {
    // At the end of the script no byte was consumed. Stepping back here would make the last byte
    // be read again.
    if (c < 0) {
        return;
    }
    if (e.script.servp > e.script.buf) {
        --e.script.servp;
    } else {
        webs::ringqInsertc(&e.script, char(c));
    }
}

// Empties the token ring (it is never read, only written from its start).
void ClearToken(Engine& e) {
    // Later tokens overwrite the same bytes, so a view of the previous token's ring text must not
    // be used after this.
    e.token.servp = e.token.endp = e.token.buf;
}

// Appends a byte to the token text; false (with the error set) when the pool is exhausted.
bool AddToToken(Engine& e, int c) {
    webs::ringq_t& t = e.token;
    // The buffer's last byte is left to ringqPutc below, the only path that can fail: a buffer of
    // 110 bytes takes its first 109 here.
    if (t.endp && t.endp + 1 < t.endbuf) { // the token ring is only written: no wrap to mind
        *t.endp++ = static_cast<unsigned char>(c);
        return true;
    }
    if (webs::ringqPutc(&t, char(c)) < 0) {
        SetError(e, "Out of memory");
        return false;
    }
    return true;
}

int DigitValue(int c, int base) {
    int d = -1;
    if (c >= '0' && c <= '9') {
        d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
    }
    // A digit too large for the base is refused like any other character: '8' gives 8, which is
    // not below 8, so octal reading stops at it.
    return d >= 0 && d < base ? d : -1;
}

// Up to `digits` digits of the base; the first other character goes back to the input.
int Convert(Engine& e, int base, int digits) {
    // Stays 0 when no digit follows. For the octal digits 101 it goes 1, 8, 65, the letter A. With
    // at most four hexadecimal digits asked for, it cannot overflow.
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        const int c = Get(e);
        const int d = DigitValue(c, base);
        if (d < 0) {
            Unget(e, c);
            break;
        }
        value = value * base + d;
    }
    return value;
}

// Every token that carries an operator is returned through here. Lex relies on that to tell
// whether a read has set e.op.
Tok Operator(Engine& e, Tok tid, int op) {
    e.op = op;
    return tid;
}

// The opening quote has been consumed by Read and the closing one is consumed here; neither enters
// the token text. The other kind of quote is an ordinary byte inside the literal.
Tok Literal(Engine& e, int quote) {
    for (;;) {
        int c = Get(e);
        if (c < 0) {
            SetError(e, "Unmatched Quote");
            return T_ERR;
        }
        if (c == quote) {
            return T_LITERAL;
        }
        if (c == '\\') {
            c = Get(e);
            if (c < 0) {
                SetError(e, "Unmatched Quote");
                return T_ERR;
            }
            if (c >= '0' && c <= '9') {
                // The digit just read is the first of the octal number, so it goes back for
                // Convert to count it among its three.
                Unget(e, c);
                c = Convert(e, 8, 3);
            } else {
                switch (c) {
                case '\'':
                // These stand for themselves: c already holds the byte to add.
                case '"':
                case '\\':
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'x':
                    c = Convert(e, 16, 2);
                    break;
                case 'u':
                    c = Convert(e, 16, 4) & 0xFF; // the low byte
                    break;
                default:
                    SetError(e, "Invalid Escape Sequence");
                    return T_ERR;
                }
            }
        }
        if (!AddToToken(e, c)) {
            return T_ERR;
        }
    }
}

} // namespace

size_t Position(const Engine& e) {
    return e.script.buf ? size_t(e.script.servp - e.script.buf) : 0;
}

// A position past the end is cut to the end of the script. A token given back is left alone, so
// Lex would still return it before reading from the new position.
void SetPosition(Engine& e, size_t position) {
    if (e.script.buf) {
        e.script.servp = e.script.buf + std::min(position, size_t(e.script.endp - e.script.buf));
    }
}

// Starts from the buffer's beginning, whatever the read position is, as bytes already read stay in
// the ring.
std::string ScriptText(const Engine& e) {
    if (!e.script.buf) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(e.script.buf), size_t(e.script.endp - e.script.buf));
}

namespace {

Tok Read(Engine& e, bool statement);

// The view points into the token ring: it ends with the next ClearToken, and must be taken again
// after more bytes are added, as the buffer may be replaced when it grows.
std::string_view RingText(const Engine& e) {
    return std::string_view(reinterpret_cast<const char*>(e.token.buf), size_t(e.token.endp - e.token.buf));
}

} // namespace

// Files one token under its start and the statement flag. Both are needed, as "if" is T_IF where a
// statement may start and a plain name elsewhere. Lex calls this only after Find has missed, so a
// slot is not filled twice.
void TokenMemo::Remember(size_t position, bool statement, Tok tid, int op, size_t end, int lines,
                         std::string_view text) {
    // A very long script is read as it comes: its table of positions would take several times its
    // size.
    if (script_.size() > kScriptMax || texts_.size() + text.size() >= UINT32_MAX) {
        return;
    }
    // The table is made on first use. The extra position is the end of the script, where T_EOF is
    // remembered: 10 bytes give 22 slots, for positions 0 to 10.
    if (slots_.empty()) {
        slots_.assign((script_.size() + 1) * 2, 0);
    }
    // Must be the same formula as in Find: position 3 uses slot 6 for an expression and 7 for a
    // statement.
    const size_t slot = position * 2 + (statement ? 1 : 0);
    if (slot >= slots_.size()) {
        return;
    }
    // The entry records the size of texts_ as the start of its text, so it has to be made before
    // the text is appended.
    entries_.push_back(
        Entry{tid, op, uint32_t(end), uint32_t(lines), uint32_t(texts_.size()), uint32_t(text.size())});
    texts_.append(text);
    // The size after the push is the entry's index plus 1, which keeps 0 free to mean that nothing
    // is remembered.
    slots_[slot] = uint32_t(entries_.size());
}

size_t ScriptSize(const Engine& e) {
    return e.script.buf ? size_t(e.script.endp - e.script.buf) : 0;
}

// Takes the token from the first source that has it: the one given back, the memo, or a fresh
// read. In each case it leaves the token text, operator, line and read position as a fresh read
// would.
Tok Lex(Engine& e, bool statement) {
    // The token keeps the kind it was first read with; the statement flag of this call has no
    // effect on it.
    if (e.hasPutback) {
        e.hasPutback = false;
        e.tokenText = e.putbackText;
        e.op = e.putbackOp;
        return e.putbackId;
    }
    if (!e.memo) {
        const Tok tid = Read(e, statement);
        e.tokenText = RingText(e);
        return tid;
    }
    // Taken before blanks and comments are skipped, so the entry covers them too: for two spaces
    // and "a" at the start, position 0 leads to end 3.
    const size_t at = Position(e);
    if (const TokenMemo::Entry* known = e.memo->Find(at, statement)) {
        e.tokenText = e.memo->Text(*known);
        if (known->op != TokenMemo::kNoOp) {
            e.op = known->op;
        }
        e.line += int(known->lines);
        SetPosition(e, known->end);
        return known->tid;
    }
    const int line = e.line;
    const int op = e.op;
    // A marker no operator uses, to see whether Read sets one. If it does not, the former operator
    // is put back below, since such a token leaves e.op unchanged.
    e.op = TokenMemo::kNoOp;
    const Tok tid = Read(e, statement);
    e.tokenText = RingText(e);
    const int set = e.op;
    if (set == TokenMemo::kNoOp) {
        e.op = op;
    }
    if (tid != T_ERR) {
        // The lines are stored as a difference, so that a loop body read again adds them to
        // whatever the current line is.
        e.memo->Remember(at, statement, tid, set, Position(e), e.line - line, e.tokenText);
    }
    return tid;
}

namespace {

// Reads the next token from the script text.
Tok Read(Engine& e, bool statement) {
    // Tokens that add no bytes, such as brackets and operators, thus have an empty text rather
    // than the previous token's.
    ClearToken(e);
    for (;;) {
        int c = Get(e);
        switch (c) {
        case -1:
            return T_EOF;
        case ' ':
        case '\t':
        case '\r':
            continue;
        // Unlike the blanks above, a line end is a token of its own, because it can end a
        // statement.
        case '\n':
            ++e.line;
            return T_NEWLINE;
        case '(':
            return T_LPAREN;
        case ')':
            return T_RPAREN;
        case '{':
            return T_LBRACE;
        case '}':
            return T_RBRACE;
        case ';':
            return T_SEMI;
        case ',':
            return T_COMMA;
        case '+':
            // One byte of look-ahead picks the longer operator: "+++" gives an increment and then
            // a plus.
            if ((c = Get(e)) == '+') {
                return Operator(e, T_INCDEC, OP_INC);
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_PLUS);
        case '-':
            if ((c = Get(e)) == '-') {
                return Operator(e, T_INCDEC, OP_DEC);
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_MINUS);
        case '*':
            return Operator(e, T_EXPR, OP_MUL);
        case '%':
            return Operator(e, T_EXPR, OP_MOD);
        case '/':
            c = Get(e);
            if (c == '*') {
                for (int prev = 0;;) {
                    c = Get(e);
                    if (c < 0) {
                        SetError(e, "Syntax Error");
                        return T_ERR;
                    }
                    if (prev == '*' && c == '/') {
                        break;
                    }
                    prev = c;
                }
                continue;
            }
            if (c == '/') {
                do {
                    c = Get(e);
                } while (c >= 0 && c != '\n');
                if (c < 0) {
                    SetError(e, "Syntax Error");
                    return T_ERR;
                }
                Unget(e, c); // the line end still ends the statement
                continue;
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_DIV);
        case '<':
            c = Get(e);
            if (c == '=') {
                return Operator(e, T_EXPR, OP_LE);
            }
            if (c == '<') {
                return Operator(e, T_EXPR, OP_LSHIFT);
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_LT);
        case '>':
            c = Get(e);
            if (c == '=') {
                return Operator(e, T_EXPR, OP_GE);
            }
            if (c == '>') {
                return Operator(e, T_EXPR, OP_RSHIFT);
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_GT);
        case '=':
            if ((c = Get(e)) == '=') {
                return Operator(e, T_EXPR, OP_EQ);
            }
            Unget(e, c);
            return T_ASSIGN;
        case '!':
            if ((c = Get(e)) == '=') {
                return Operator(e, T_EXPR, OP_NE);
            }
            Unget(e, c);
            return Operator(e, T_EXPR, OP_NOT);
        case '&':
        case '|': {
            // Kept because c is overwritten by the next byte. Only a doubled "&" or "|" is an
            // operator; a single one is a syntax error.
            const int first = c;
            if ((c = Get(e)) == first) {
                return Operator(e, T_LOGICAL, first == '&' ? OP_AND : OP_OR);
            }
            SetError(e, "Syntax Error");
            return T_ERR;
        }
        case '"':
        case '\'':
            return Literal(e, c);
        default:
            break;
        }
        if (c >= '0' && c <= '9') {
            // Digits only: a minus sign before them is a separate operator token. A number gets
            // the same kind as a quoted string, so 12 and "12" look alike to the caller.
            while (c >= '0' && c <= '9') {
                if (!AddToToken(e, c)) {
                    return T_ERR;
                }
                c = Get(e);
            }
            Unget(e, c);
            return T_LITERAL;
        }
        // An identifier: letters, digits, "$" and "_"; backslashes inside are dropped.
        const int first = c;
        while (IdentChar(c) || c == '\\') {
            if (c != '\\' && !AddToToken(e, c)) {
                return T_ERR;
            }
            c = Get(e);
        }
        const std::string_view token = RingText(e);
        // An unquoted digit at the start was handled above, so a token can begin with one only
        // after a dropped backslash. An empty token means a byte that starts nothing, such as "#",
        // and the message shows that byte.
        if (token.empty() || !IdentStart(token[0])) {
            const std::string shown = token.empty() ? std::string(1, char(first)) : std::string(token);
            SetError(e, "Invalid identifier " + shown);
            return T_ERR;
        }
        // Where no statement may start, these words fall through and are ordinary names. The
        // comparison is case-sensitive and needs the whole word.
        if (statement) {
            static const std::pair<const char*, Tok> kKeywords[] = {
                {"if", T_IF}, {"else", T_ELSE}, {"var", T_VAR}, {"for", T_FOR}, {"return", T_RETURN}};
            for (const auto& [word, tid] : kKeywords) {
                if (token == word) {
                    if (tid != T_RETURN || c == ';' || c == '(') {
                        Unget(e, c);
                    }
                    return tid;
                }
            }
        }
        // Looks past blanks for a bracket, so "show (1)" is a call too. Line ends passed here are
        // counted but give no T_NEWLINE.
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (c == '\n') {
                ++e.line;
            }
            c = Get(e);
        }
        // The bracket is only looked at; the next call returns it as T_LPAREN.
        Unget(e, c);
        return c == '(' ? T_FUNCTION : T_ID;
    }
}

} // namespace

// There is room for one token: giving back a second before Lex takes the first replaces it.
void Putback(Engine& e, Tok tid) {
    e.hasPutback = true;
    e.putbackId = tid;
    if (e.tokenText.data() == e.putbackText.data()) { // the text of the token given back before
        e.putbackText.resize(e.tokenText.size());
    } else {
        e.putbackText.assign(e.tokenText);
    }
    // Saved with the token because reading on may have changed e.op by the time Lex returns it
    // again.
    e.putbackOp = e.op;
}

} // namespace ej
