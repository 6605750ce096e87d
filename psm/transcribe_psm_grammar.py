#!/usr/bin/env python3
"""Writes the stored-routine language's token description and grammar from the grammar document.

A developer runs this when the grammar changes; the build never runs it and only reads the
files it writes (psm.tokens and psm.grammar, beside this script), from which lrgen makes
the tables psmlex and psmgrm.

    transcribe_psm_grammar.py DOCUMENT [OUT_DIR]

DOCUMENT is the markdown text holding the numbered terminal list (the keyword line starts
"- 33-421 the keywords") and the rule lists: lines "- `lhs` -> alt | alt ...", where the
arrow is the Unicode right arrow, an alternative is a list of symbols followed by an
optional action number in square brackets, and "(empty)" is the empty alternative; or
"- `lhs` -> any one of these N keywords: A, B, C." with one alternative per keyword.

Mechanical transcription: every alternative becomes one lrgen rule, in document order,
with its action number (none where it has none: action 0). Terminal codes are fixed; the scanner patterns of
the token classes are fixed here.
"""

import pathlib
import re
import sys

ARROW = "\u2192"

# The punctuation terminals 2-21: name in the grammar file, code.
PUNCTUATION = {
    "(": ("LPAREN", 2), ")": ("RPAREN", 3), "*": ("STAR", 4), "+": ("PLUS", 5),
    ",": ("COMMA", 6), "-": ("MINUS", 7), ".": ("DOT", 8), "/": ("SLASH", 9),
    ":": ("COLON", 10), ";": ("SEMICOLON", 11), "<": ("LT", 12), "<=": ("LE", 13),
    "<>": ("NE", 14), "=": ("EQ", 15), ">": ("GT", 16), ">=": ("GE", 17),
    "?": ("QMARK", 18), "{": ("LBRACE", 19), "||": ("CONCAT", 20), "}": ("RBRACE", 21),
}

# Newline-class characters: LF, VT, FF, CR and NEL (the line and paragraph separators are
# classified as a line feed by the scanner itself).
NEWLINE = r"[\n\x0b\x0c\r\x85]"
NOT_NEWLINE = r"[^\n\x0b\x0c\r\x85]"
STRING = "\"'\" ([^'] | \"''\")* \"'\""
DELIMITED = r'"\"" ([^"] | "\"\"")+ "\""'

# The token classes 22-32 by their shown name: grammar name, code, pattern.
CLASSES = {
    "<decimal literal>": ("DECIMAL_LITERAL", 22, '[0-9]+ "." [0-9]* | "." [0-9]+'),
    "<delimited identifier>": ("DELIMITED_IDENTIFIER", 23, DELIMITED),
    "<float literal>": ("FLOAT_LITERAL", 24, r'([0-9]+ | [0-9]+ "." [0-9]* | "." [0-9]+) [Ee] [+\-]? [0-9]+'),
    "<hex string literal>": ("HEX_STRING_LITERAL", 25, "[Xx] " + STRING),
    "<host identifier>": ("HOST_IDENTIFIER", 26, '"_" [A-Za-z0-9_]*'),
    "<identifier>": ("IDENTIFIER", 27, "[A-Za-z#$] [A-Za-z0-9#$_]*"),
    "<integer literal>": ("INTEGER_LITERAL", 28, "[0-9]+"),
    "<national string literal>": ("NATIONAL_STRING_LITERAL", 29, "[Nn] " + STRING),
    "<string literal>": ("STRING_LITERAL", 30, STRING),
    "<unicode identifier>": ("UNICODE_IDENTIFIER", 31, '[Uu] "&" ' + DELIMITED),
    "<unicode string literal>": ("UNICODE_STRING_LITERAL", 32, '[Uu] "&" ' + STRING),
}

# The hook tokens of the rule text and the terminals no pattern produces: grammar name,
# code, shown name.
HOOKED = {
    ")(422)": ("SUBQUERY_RPAREN", 422, ")"),
    "ATOMIC(423)": ("ATOMIC_LABEL", 423, "ATOMIC"),
    "FOR(424)": ("FOR_EACH", 424, "FOR"),
}
NEWLINE_TOKEN = ("NEWLINE", 425)
NEVER_DELIVERED = ("UNDELIVERED", 426)

SYMBOL = re.compile(r"`[^`]+`(?:\(\d+\))?|\[\d+\]|\(empty\)|[A-Z][A-Z_0-9]*(?:\(\d+\))?")


def fail(what):
    sys.exit("transcribe_psm_grammar: " + what)


def read_keywords(lines):
    """Returns [(code, word)] of terminals 33-421."""
    line = next((l for l in lines if l.startswith("  - 33-421 the keywords")), None)
    if line is None:
        fail("no keyword list found")
    body = line.split(":", 1)[1].strip().rstrip(";")
    keywords = []
    for entry in body.split(", "):
        m = re.fullmatch(r"(\d+) ([A-Z][A-Z_0-9]*)", entry.strip())
        if not m:
            fail("cannot read keyword entry " + repr(entry))
        keywords.append((int(m.group(1)), m.group(2)))
    if [k[0] for k in keywords] != list(range(33, 422)):
        fail("keyword codes are not 33..421")
    return keywords


def read_rules(lines, keywords):
    """Returns [(lhs, [symbols], action)] in document order."""
    rules = []
    for line in lines:
        m = re.fullmatch(r"- `([a-z_0-9]+)` " + ARROW + r" (.*)", line.strip())
        if not m:
            continue
        lhs, body = m.group(1), m.group(2)
        listed = re.fullmatch(r"any one of these (\d+) keywords: (.*)\.", body)
        if listed:
            words = listed.group(2).split(", ")
            if len(words) != int(listed.group(1)):
                fail(f"{lhs}: {len(words)} keywords listed, {listed.group(1)} announced")
            for w in words:
                if w not in keywords:
                    fail(f"{lhs}: {w} is no keyword")
                rules.append((lhs, [w], 0))
            continue
        for alt in body.split(" | "):
            symbols = SYMBOL.findall(alt)
            if "".join(symbols).replace(" ", "") != alt.replace(" ", ""):
                fail(f"{lhs}: cannot read alternative {alt!r}")
            action = 0
            if symbols and symbols[-1].startswith("["):
                action = int(symbols.pop()[1:-1])
            if symbols == ["(empty)"]:
                symbols = []
            rules.append((lhs, symbols, action))
    return rules


def grammar_symbol(symbol, keywords, nonterminals):
    if symbol in HOOKED:
        return HOOKED[symbol][0]
    if symbol in keywords:
        return symbol
    if symbol.startswith("`"):
        inner = symbol[1:-1]
        if symbol.endswith("`(422)"):
            return HOOKED[")(422)"][0]
        if inner in PUNCTUATION:
            return PUNCTUATION[inner][0]
        if inner in CLASSES:
            return CLASSES[inner][0]
        if inner in nonterminals:
            return inner
    fail("unknown symbol " + symbol)


def write_tokens(keywords, out):
    lines = [
        "# Tokens of the stored-routine language, written by transcribe_psm_grammar.py. Do not edit.",
        "# Every code is fixed; a character no pattern takes is the error token 0.",
    ]
    for text, (name, code) in sorted(PUNCTUATION.items(), key=lambda p: p[1][1]):
        lines.append(f'op {name}={code} "{text}"')
    for shown, (name, code, pattern) in CLASSES.items():
        lines.append(f'class {name}={code} "{shown}" {pattern}')
    for code, word in keywords:
        lines.append(f"keyword {word}={code}")
    for name, code, shown in HOOKED.values():
        lines.append(f'terminal {name}={code} "{shown}"')
    lines.append(f'class {NEWLINE_TOKEN[0]}={NEWLINE_TOKEN[1]} "\\\\n" {NEWLINE} | "--" {NOT_NEWLINE}*')
    lines.append(f'terminal {NEVER_DELIVERED[0]}={NEVER_DELIVERED[1]} ""')
    lines.append(r"skip [\t \xa0]+")
    (out / "psm.tokens").write_text("\n".join(lines) + "\n")


def write_grammar(rules, keywords, out):
    nonterminals = {r[0] for r in rules}
    lines = [
        "# Grammar of the stored-routine language: one rule per alternative in document order,",
        "# action {n} = the alternative's action number; none where the alternative has none.",
        "# Written by transcribe_psm_grammar.py. Do not edit.",
        "%start " + rules[0][0],
    ]
    for lhs, symbols, action in rules:
        rhs = [grammar_symbol(s, keywords, nonterminals) for s in symbols]
        body = " ".join(rhs) if rhs else "%empty"
        lines.append(f"{lhs} : {body} {{{action}}} ;" if action != 0 else f"{lhs} : {body} ;")
    (out / "psm.grammar").write_text("\n".join(lines) + "\n")


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: transcribe_psm_grammar.py DOCUMENT [OUT_DIR]")
    lines = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8").splitlines()
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else pathlib.Path(__file__).parent
    keywords = read_keywords(lines)
    words = {w for _, w in keywords}
    rules = read_rules(lines, words)
    write_tokens(keywords, out)
    write_grammar(rules, words, out)
    actions = {r[2] for r in rules if r[2] != 0}
    print(f"{len(keywords)} keywords, {len(rules)} rules over {len({r[0] for r in rules})} nonterminals, "
          f"{sum(1 for r in rules if r[2] != 0)} with an action, actions {min(actions)}..{max(actions)} "
          f"({len(actions)} distinct)")


if __name__ == "__main__":
    main()
