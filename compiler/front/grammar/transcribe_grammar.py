#!/usr/bin/env python3
"""Writes the SQL grammar, its token description and its vocabulary from the grammar document.

A developer runs this when the grammar changes; the build never runs it and only reads the
files it writes (sql.grammar, sql.tokens, vocabulary_table.inc, all beside this script).

    transcribe_grammar.py DOCUMENT [OUT_DIR]

DOCUMENT is the markdown text holding the numbered terminal list (a line starting with
"The terminals by number:") and the numbered rules (lines "- N299 -> 1: N374 N435 N317 |
2: ..."), where the arrow is the Unicode right arrow and the empty alternative is an epsilon.

Mechanical transcription: every terminal keeps its number as its token code (NAME=code),
every alternative becomes one rule in number order whose action number is the rule number,
and the scanner patterns of the token classes and operators are fixed here.
"""

import pathlib
import re
import sys

ARROW = "\u2192"
EPSILON = "\u03b5"

# Names in the grammar file for the operator terminals, by their text.
OPERATOR_NAMES = {
    ",": "COMMA", "(": "LPAREN", ")": "RPAREN", "=": "EQ", "*": "STAR", ".": "DOT",
    "{": "LBRACE", "}": "RBRACE", "<": "LT", ">": "GT", "+": "PLUS", "-": "MINUS",
    "/": "SLASH", "?": "QMARK", "<>": "NE", "<=": "LE", ">=": "GE", "||": "CONCAT",
}

# Operators written in more than one way: each spelling scans as the same terminal.
OPERATOR_SPELLINGS = {
    "<>": ["<>", "!=", "^=", "/="],
    "<=": ["<=", "^>"],
    ">=": [">=", "^<"],
    "||": ["||", "!!", "//"],
}

WHITESPACE = r"[\x00\t\n\x0b\x0c\r ]"
LITERAL_BODY = "\"'\" ([^'] | \"''\")* \"'\""

# Scanner patterns of the token classes (lrgen pattern syntax).
CLASS_PATTERNS = {
    "IDENTIFIER": r'[A-Za-z#$][A-Za-z0-9#$_]* | "\"" ([^"] | "\"\"")+ "\""',
    "STRING_LITERAL": LITERAL_BODY,
    "HEX_STRING_LITERAL": "[Xx] " + LITERAL_BODY,
    "INTEGER_LITERAL": "[0-9]+",
    "DECIMAL_LITERAL": '[0-9]+ "." [0-9]* | "." [0-9]+',
    "FLOAT_LITERAL": r'([0-9]+ | [0-9]+ "." [0-9]* | "." [0-9]+) [Ee] [+\-]? [0-9]+',
    "HOST_IDENTIFIER": '":" ' + WHITESPACE + r"* [A-Za-z0-9#$_] [A-Za-z0-9#$.\[\]_]*",
    "NSTRING_LITERAL": "[Nn] " + LITERAL_BODY,
    "USTRING_LITERAL": '[Uu] "&" ' + LITERAL_BODY,
}

# Insertion texts of the token classes; reserved words insert themselves.
CLASS_INSERTIONS = {
    "IDENTIFIER": "'ID'", "STRING_LITERAL": "'TEXT'", "HEX_STRING_LITERAL": "'TEXT'",
    "INTEGER_LITERAL": "'1'", "DECIMAL_LITERAL": "'1.0'", "FLOAT_LITERAL": "'1.0E0'",
    "HOST_IDENTIFIER": "':HOST'",
}
RESERVED_FIRST, RESERVED_LAST = 9, 98


def fail(what):
    sys.exit("transcribe_grammar: " + what)


def read_terminals(lines):
    """Returns {code: spelling} with spellings as in the list ('WORD', ',' or NAME)."""
    line = next((l for l in lines if l.startswith("The terminals by number:")), None)
    if line is None:
        fail("no terminal list found")
    body = line.split(":", 1)[1].strip().rstrip(".")
    terminals = {}
    for entry in body.split("; "):
        m = re.fullmatch(r"(\d+) (\S+)(?: \(.*\))?", entry.strip())
        if not m:
            fail("cannot read terminal entry " + repr(entry))
        terminals[int(m.group(1))] = m.group(2)
    if sorted(terminals) != list(range(1, len(terminals) + 1)):
        fail("terminal numbers are not 1..n")
    return terminals


def read_rules(lines):
    """Returns [(number, lhs, [symbols])] sorted by number."""
    rules = []
    for line in lines:
        m = re.fullmatch(r"- (N\d+) " + ARROW + r" (.*)", line.strip())
        if not m:
            continue
        lhs = m.group(1)
        for alt in m.group(2).split(" | "):
            am = re.fullmatch(r"(\d+): ?(.*)", alt.strip())
            if not am:
                fail("cannot read alternative " + repr(alt) + " of " + lhs)
            rhs = am.group(2).strip()
            symbols = [] if rhs == EPSILON else rhs.split(" ")
            rules.append((int(am.group(1)), lhs, symbols))
    rules.sort()
    if [r[0] for r in rules] != list(range(1, len(rules) + 1)):
        fail("rule numbers are not 1..n")
    return rules


def grammar_name(spelling):
    """The name of a terminal in the grammar and token files."""
    if spelling.startswith("'"):
        text = spelling[1:-1]
        return OPERATOR_NAMES[text] if text in OPERATOR_NAMES else text
    return spelling


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_tokens(terminals, out):
    lines = [
        "# SQL tokens: one terminal per code, written by transcribe_grammar.py. Do not edit.",
        "# Whitespace and comments are discarded; everything no pattern takes is the illegal token 0.",
        "define WS " + WHITESPACE,
        "skip {WS}+",
        r'skip "--" [^\x00\n\x0b\x0c\r]*',
    ]
    for code in sorted(terminals):
        spelling = terminals[code]
        if code == 1:
            continue  # the end of the statement is lrgen's own code 1
        name = grammar_name(spelling)
        if spelling in CLASS_PATTERNS:
            lines.append(f'class {name}={code} "{name}" {CLASS_PATTERNS[spelling]}')
        elif spelling == "STMSEP_CHAR":
            lines.append(f'op {name}={code} ";"')
        elif spelling.startswith("'") and spelling[1:-1] in OPERATOR_NAMES:
            text = spelling[1:-1]
            spellings = OPERATOR_SPELLINGS.get(text)
            if spellings is None:
                lines.append(f"op {name}={code} {c_string(text)}")
            else:
                pattern = " | ".join(c_string(s) for s in spellings)
                lines.append(f"class {name}={code} {c_string(text)} {pattern}")
        elif re.fullmatch(r"'[A-Z][A-Z0-9_]*'", spelling):
            lines.append(f"keyword {name}={code}")
        else:
            fail("no scanner form for terminal " + spelling)
    (out / "sql.tokens").write_text("\n".join(lines) + "\n")


def write_grammar(terminals, rules, out):
    names = {grammar_name(s) for s in terminals.values()}
    by_spelling = {s: grammar_name(s) for s in terminals.values()}
    lines = [
        "# SQL grammar: one rule per alternative in number order, action {n} = rule number.",
        "# Written by transcribe_grammar.py. Do not edit.",
        "%start " + rules[0][1],
    ]
    for number, lhs, symbols in rules:
        rhs = []
        for s in symbols:
            if s.startswith("'") or s in names:
                if s not in by_spelling:
                    fail(f"rule {number}: unknown terminal {s}")
                rhs.append(by_spelling[s])
            elif re.fullmatch(r"N\d+", s):
                rhs.append(s)
            else:
                fail(f"rule {number}: unknown symbol {s}")
        body = " ".join(rhs) if rhs else "%empty"
        lines.append(f"{lhs} : {body} {{{number}}} ;")
    (out / "sql.grammar").write_text("\n".join(lines) + "\n")


def write_vocabulary(terminals, out):
    lines = [
        "// Vocabulary of the SQL grammar, one record per terminal 1..298: scanner code,",
        "// insertion cost, deletion cost, name in syntax-error messages, insertion text.",
        "// Written by transcribe_grammar.py. Do not edit.",
    ]
    for code in sorted(terminals):
        spelling = terminals[code]
        reserved = RESERVED_FIRST <= code <= RESERVED_LAST
        insertion = spelling if reserved else CLASS_INSERTIONS.get(spelling, "")
        cost = 5 if reserved else 1
        lines.append(f"{{{code}, {cost}, 1, {c_string(spelling)}, {c_string(insertion)}}},")
    (out / "vocabulary_table.inc").write_text("\n".join(lines) + "\n")


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: transcribe_grammar.py DOCUMENT [OUT_DIR]")
    lines = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8").splitlines()
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else pathlib.Path(__file__).parent
    terminals = read_terminals(lines)
    rules = read_rules(lines)
    write_tokens(terminals, out)
    write_grammar(terminals, rules, out)
    write_vocabulary(terminals, out)
    print(f"{len(terminals)} terminals, {len(rules)} rules, "
          f"{len({r[1] for r in rules})} nonterminals")


if __name__ == "__main__":
    main()
