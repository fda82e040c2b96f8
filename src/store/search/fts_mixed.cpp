/*
 * Rewrites a full-text query as one SQL condition over two indexes. The lexer cuts the query into
 * tokens that remember their byte ranges, a recursive-descent parser builds a tree from them, and
 * a walk over that tree writes the SQL and its bound values. Short terms that cannot be answered
 * are collected during the parse instead of stopping it, so that an error can name them together.
 * Both entry points lex and parse; one then refuses such terms, the other just returns them.
 */
#include "store/search/fts_mixed.h"

#include <memory>

#include "common/utf8.h"
#include "store/bigram.h"
#include "store/search/fts_terms.h"

namespace store {
namespace {

constexpr size_t kTrigram = 3;

// AND, OR, NOT and NEAR come out as plain words and get their meaning from the parser. A quoted
// "OR" becomes a String, so it stays a term to search for.
struct Tok {
  enum Kind { Word, String, LParen, RParen, LBrace, RBrace, Colon, Minus, Caret, Plus, Star, Comma };
  Kind kind;
  size_t start = 0, end = 0;  // byte range in the query
  std::string text;           // a word or the unquoted string
};

common::Result<std::vector<Tok>> lex(std::string_view q) {
  std::vector<Tok> out;
  size_t i = 0;
  while (i < q.size()) {
    if (ftsBlank(q, i)) {
      i += common::decodeAt(q, i).len;
      continue;
    }
    const size_t start = i;
    const char c = q[i];
    if (c == '"') {
      std::string text;
      bool closed = false;
      for (++i; i < q.size(); ++i) {
        // A doubled quote is one literal quote: "a""b" gives the text a"b, while start and end
        // still span the quotes as typed.
        if (q[i] == '"') {
          if (i + 1 < q.size() && q[i + 1] == '"') {
            text += '"';
            ++i;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        text += q[i];
      }
      if (!closed) return common::fail("unterminated string", common::ErrorCode::BadQuery);
      out.push_back({Tok::String, start, i, std::move(text)});
      continue;
    }
    if (ftsSpecial(c)) {
      static constexpr std::string_view kChars = "(){}:-^+*,";
      static constexpr Tok::Kind kKinds[] = {Tok::LParen, Tok::RParen, Tok::LBrace, Tok::RBrace,
                                             Tok::Colon,  Tok::Minus,  Tok::Caret,  Tok::Plus,
                                             Tok::Star,   Tok::Comma};
      // The two tables run in parallel, and the quote was handled above. A character added to
      // ftsSpecial needs an entry in each, or find returns npos and the index runs past kKinds.
      out.push_back({kKinds[kChars.find(c)], start, ++i, {}});
      continue;
    }
    while (i < q.size() && !ftsSpecial(q[i]) && !ftsBlank(q, i)) i += common::decodeAt(q, i).len;
    out.push_back({Tok::Word, start, i, std::string(q.substr(start, i - start))});
  }
  return out;
}

// One node of the query: a term or group of terms one index answers as a
// whole, or AND, OR, NOT of two nodes.
struct Node {
  enum Kind { Trigram, Bigram, And, Or, Not };
  Kind kind;
  std::string filter;  // the column filter of a leaf, "name :" or "{name content} :"
  std::string body;    // a leaf's expression without its filter
  std::unique_ptr<Node> left, right;
};

// Takes over both subtrees, which must not be null: inheritFilter and emit follow left and right
// of an inner node unchecked.
std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  n->left = std::move(l);
  n->right = std::move(r);
  return n;
}

// A group's filter applies to its leaves that have none of their own.
void inheritFilter(Node& n, const std::string& filter) {
  if (filter.empty()) return;
  if (n.kind == Node::Trigram || n.kind == Node::Bigram) {
    if (n.filter.empty()) n.filter = filter;
    return;
  }
  inheritFilter(*n.left, filter);
  inheritFilter(*n.right, filter);
}

// One method per precedence level: orExpr calls andExpr, which calls notExpr, which calls primary,
// and a parenthesis starts again at orExpr. On success each leaves pos_ on the first token it did
// not use. q must be the text the tokens were cut from and must outlive the parser, as filters and
// leaf bodies are sliced out of it by byte offset.
class Parser {
 public:
  Parser(std::string_view q, std::vector<Tok> toks) : q_(q), toks_(std::move(toks)) {}

  common::Result<std::unique_ptr<Node>> parse() {
    auto e = orExpr();
    if (!e) return e;
    // A stray ")" is left unconsumed by the levels below, so it surfaces here.
    if (pos_ < toks_.size()) return syntaxError();
    return e;
  }

  const FtsShortTerms& shortTerms() const { return short_; }

 private:
  using NodeResult = common::Result<std::unique_ptr<Node>>;

  bool at(Tok::Kind k, size_t ahead = 0) const {
    return pos_ + ahead < toks_.size() && toks_[pos_ + ahead].kind == k;
  }
  bool atWord(std::string_view w) const { return at(Tok::Word) && toks_[pos_].text == w; }
  bool atKeyword() const { return atWord("AND") || atWord("OR") || atWord("NOT"); }

  std::unexpected<common::Error> syntaxError() const {
    const std::string near =
        pos_ < toks_.size() ? std::string(q_.substr(toks_[pos_].start)) : std::string();
    return common::fail("syntax error near \"" + near + "\"", common::ErrorCode::BadQuery);
  }

  NodeResult orExpr() {
    auto left = andExpr();
    if (!left) return left;
    while (atWord("OR")) {
      ++pos_;
      auto right = andExpr();
      if (!right) return right;
      *left = join(Node::Or, std::move(*left), std::move(*right));
    }
    return left;
  }

  // Terms side by side are joined by an implicit AND.
  NodeResult andExpr() {
    auto left = notExpr();
    if (!left) return left;
    while (pos_ < toks_.size() && !atWord("OR") && !at(Tok::RParen)) {
      if (atWord("AND")) ++pos_;
      auto right = notExpr();
      if (!right) return right;
      *left = join(Node::And, std::move(*left), std::move(*right));
    }
    return left;
  }

  // Binary and left-associative: a NOT b NOT c becomes (a NOT b) NOT c, and a leading NOT fails in
  // primary as a keyword.
  NodeResult notExpr() {
    auto left = primary();
    if (!left) return left;
    while (atWord("NOT")) {
      ++pos_;
      auto right = primary();
      if (!right) return right;
      *left = join(Node::Not, std::move(*left), std::move(*right));
    }
    return left;
  }

  // "name :", "- name :", "{name content} :", "-{name} :"; empty when none.
  common::Result<std::string> columnFilter() {
    const size_t first = pos_;
    const bool braced = at(Tok::LBrace) || (at(Tok::Minus) && at(Tok::LBrace, 1));
    const bool named = (at(Tok::Word) && !atKeyword() && at(Tok::Colon, 1)) ||
                       (at(Tok::Minus) && at(Tok::Word, 1) && at(Tok::Colon, 2));
    if (!braced && !named) return std::string();
    while (pos_ < toks_.size() && !at(Tok::Colon)) ++pos_;
    if (!at(Tok::Colon)) return syntaxError();
    ++pos_;
    // Sliced from the query with the spacing as typed: for "- name : x" the result is "- name :".
    return std::string(q_.substr(toks_[first].start, toks_[pos_ - 1].end - toks_[first].start));
  }

  NodeResult primary() {
    auto filter = columnFilter();
    if (!filter) return std::unexpected(filter.error());
    if (at(Tok::LParen)) {
      ++pos_;
      auto inner = orExpr();
      if (!inner) return inner;
      if (!at(Tok::RParen)) return syntaxError();
      ++pos_;
      inheritFilter(**inner, *filter);
      return inner;
    }
    auto leaf = std::make_unique<Node>();
    leaf->kind = Node::Trigram;
    leaf->filter = *filter;
    const size_t first = pos_;
    // NEAR is special only before a parenthesis; otherwise it is searched as a word. The whole
    // group stays one trigram leaf, so a short term in it has no other index to go to.
    if (atWord("NEAR") && at(Tok::LParen, 1)) {
      pos_ += 2;
      while (pos_ < toks_.size() && !at(Tok::RParen)) {
        if (at(Tok::Word) || at(Tok::String)) noteTerm(toks_[pos_].text, /*answerable=*/false);
        ++pos_;
      }
      if (!at(Tok::RParen)) return syntaxError();
      ++pos_;
    } else {
      // A phrase, a prefix, or phrases joined by "+", after an optional "^".
      const bool initial = at(Tok::Caret);
      if (initial) ++pos_;
      size_t phrases = 0;
      bool starred = false;
      std::string term;
      for (;;) {
        if (!(at(Tok::Word) && !atKeyword()) && !at(Tok::String)) return syntaxError();
        term = toks_[pos_].text;
        ++pos_;
        ++phrases;
        starred = at(Tok::Star);
        if (starred) ++pos_;
        if (!at(Tok::Plus)) break;
        ++pos_;
      }
      // Only a lone phrase without "^" can move to the side index: name : 李 gives the filter "name
      // :" and the body "李"*, while 李白 gives "李白" with no star. A short term that is not CJK stays
      // a trigram leaf, but it has been noted, so mixedFtsQuery fails before using it.
      if (phrases == 1 && !initial) {
        const std::string trimmed(common::trimSpace(term));
        if (!trimmed.empty() && common::countChars(trimmed) < kTrigram) {
          noteTerm(trimmed, /*answerable=*/true);
          if (isBigramTerm(trimmed)) {
            leaf->kind = Node::Bigram;
            leaf->body = quoted(trimmed);
            // One character is the first of a stored pair or alone: a prefix.
            if (starred || common::countChars(trimmed) == 1) leaf->body += '*';
            return leaf;
          }
        }
      } else {
        // The range also covers "^", "*" and "+", hence the test of the kind. Every phrase is
        // checked, since one short part is enough to keep the sequence from matching.
        for (size_t i = first; i < pos_; ++i) {
          if (toks_[i].kind == Tok::Word || toks_[i].kind == Tok::String) {
            noteTerm(std::string(common::trimSpace(toks_[i].text)), /*answerable=*/false);
          }
        }
      }
    }
    // Taken verbatim, so quotes, stars, "+" and "^" reach the engine as typed; the tokens' text
    // has lost its quotes.
    leaf->body = std::string(q_.substr(toks_[first].start, toks_[pos_ - 1].end - toks_[first].start));
    return leaf;
  }

  // A short term either the side index can answer where it stands, or
  // that no index can.
  void noteTerm(const std::string& term, bool answerable) {
    if (term.empty() || common::countChars(term) >= kTrigram) return;
    if (!isBigramTerm(term)) {
      short_.notCjk.push_back(term);
    } else if (!answerable) {
      short_.misplaced.push_back(term);
    }
  }

  static std::string quoted(std::string_view term) {
    std::string out = "\"";
    for (char c : term) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + '"';
  }

  std::string_view q_;
  std::vector<Tok> toks_;
  size_t pos_ = 0;
  FtsShortTerms short_;
};

// Writes left before right so that the values in args line up with the question marks. 李白 NOT
// golang becomes a bigrams lookup AND NOT an fts lookup, with the values "李白" and golang in that
// order. The parentheses keep the tree's grouping whatever SQL's own precedence.
void emit(const Node& n, MixedFtsQuery& out) {
  switch (n.kind) {
    case Node::Trigram:
    case Node::Bigram:
      out.where += n.kind == Node::Trigram ? "f.id IN (SELECT rowid FROM fts WHERE fts MATCH ?)"
                                           : "f.id IN (SELECT rowid FROM bigrams WHERE bigrams MATCH ?)";
      out.args.emplace_back(n.filter.empty() ? n.body : n.filter + " " + n.body);
      return;
    case Node::And:
    case Node::Or:
    case Node::Not:
      out.where += '(';
      emit(*n.left, out);
      out.where += n.kind == Node::And ? " AND " : n.kind == Node::Or ? " OR " : " AND NOT ";
      emit(*n.right, out);
      out.where += ')';
      return;
  }
}

}  // namespace

common::Result<MixedFtsQuery> mixedFtsQuery(std::string_view query) {
  auto toks = lex(query);
  if (!toks) return std::unexpected(toks.error());
  Parser parser(query, std::move(*toks));
  auto tree = parser.parse();
  if (!tree) return std::unexpected(tree.error());
  const FtsShortTerms& terms = parser.shortTerms();
  // One term that is not CJK decides the message for all: ab NEAR(李白 杜甫) lists ab, 李白, 杜甫 under
  // the "in this mode" text. The list puts notCjk first, not the order of the query.
  if (!terms.notCjk.empty() || !terms.misplaced.empty()) {
    std::string list;
    for (const auto* v : {&terms.notCjk, &terms.misplaced}) {
      for (const auto& t : *v) list += (list.empty() ? "" : ", ") + t;
    }
    return common::fail(terms.notCjk.empty()
                            ? "terms shorter than three characters cannot be searched inside NEAR(), "
                              "a + sequence or after ^: " + list
                            : "terms shorter than three characters cannot be searched in this mode: " +
                                  list + "; use the normal mode",
                        common::ErrorCode::ShortTerms);
  }
  MixedFtsQuery out;
  emit(**tree, out);
  return out;
}

// Reports no errors: an unterminated string gives empty lists, and a syntax error gives the terms
// noted before it. Empty lists therefore do not mean that the query parses.
FtsShortTerms unanswerableShortTerms(std::string_view query) {
  auto toks = lex(query);
  if (!toks) return {};
  Parser parser(query, std::move(*toks));
  (void)parser.parse();
  return parser.shortTerms();
}

}  // namespace store
