"""Every message the launcher can show in an error box is explained to the
players, in README.TXT and in the help source, with what to do about it.

The messages are read from the launcher's sources, so a new one cannot ship
undocumented: each call of an error box (error_box, help_error_box, and any
function that hands its first argument on to one) must show a text this
test can see: a string literal, a `const char NAME[] = "..."` of the same
file, a choice between such texts (`a ? b : c`), or a function of the same
file that returns them or formats them with str_format. Any other argument
fails the test, which names the call."""
import glob
import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOURCES = [p for folder in ("launcher", "settings", "widgets", "console", "serial", "help")
           for p in sorted(glob.glob(os.path.join(ROOT, folder, "*.cpp")))]
README = os.path.join(ROOT, "docs", "dist", "README.TXT")
HELP_SOURCE = os.path.join(ROOT, "docs", "help", "vsmodem.txt")
BOXES = {"error_box", "help_error_box"}
MODEM_LINK = os.path.join(ROOT, "launcher", "modem_link.cpp")
# The modem dialogue's table of the modem's answers: {"WORDS", {meanings}} rows.
ANSWERS = re.compile(r'\bMODEM_ANSWERS\[\]\s*=\s*\{(.*?)\};', re.S)
ANSWER_ROW = re.compile(r'\{\s*"([^"]+)",\s*\{')

TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\])*"|\'(?:\\.|[^\'\\])*\'|.', re.S)
LITERAL = re.compile(r'"((?:\\.|[^"\\])*)"')
CONSTANT = re.compile(r'\bconst\s+char\s+(\w+)\s*\[\s*\]\s*=\s*"((?:\\.|[^"\\])*)"\s*;')
DEFINITION = re.compile(r'\b(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)[^;{)]*\)\s*\{')
FUNCTION = r'\b{}\s*\([^;{{]*\)\s*\{{'
FORMAT = re.compile(r'%l?[dusX]')


def without_comments(text):
    """The source with its comments blanked (string literals kept)."""
    return "".join(" " if t.startswith(("//", "/*")) else t for t in TOKEN.findall(text))


def matching(text, start, opening, closing):
    """The index just after the bracket that closes the one at `start`."""
    depth, k = 0, start
    while k < len(text):
        if text[k] == '"':
            k = LITERAL.match(text, k).end()
            continue
        if text[k] == opening:
            depth += 1
        elif text[k] == closing:
            depth -= 1
            if depth == 0:
                return k + 1
        k += 1
    raise ValueError("unbalanced brackets")


def split_top(expression, separator):
    """`expression` split at `separator` outside brackets and literals."""
    parts, depth, current, k = [], 0, "", 0
    while k < len(expression):
        c = expression[k]
        if c == '"':
            end = LITERAL.match(expression, k).end()
            current += expression[k:end]
            k = end
            continue
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        if depth == 0 and c == separator:
            parts.append(current)
            current = ""
        else:
            current += c
        k += 1
    return parts + [current]


class Source:
    def __init__(self, path, text=None):
        self.path = os.path.relpath(path, ROOT)
        if text is None:
            with open(path, encoding="latin-1") as f:
                text = f.read()
        self.text = without_comments(text)
        self.constants = dict(CONSTANT.findall(self.text))

    def body(self, name):
        m = re.search(FUNCTION.format(name), self.text)
        if not m:
            return None
        return self.text[m.end() - 1:matching(self.text, m.end() - 1, "{", "}")]

    def calls(self, name):
        """The first argument of every call of `name` (definitions left out)."""
        for m in re.finditer(r'\b{}\s*\('.format(name), self.text):
            inner = self.text[m.end():matching(self.text, m.end() - 1, "(", ")") - 1]
            first = split_top(inner, ",")[0].strip()
            if not first.startswith("const "):
                line = self.text.count("\n", 0, m.start()) + 1
                yield first, f"{self.path}:{line}"


def box_functions(sources):
    """The error boxes and every function that passes its first argument on
    to one, with the name of that argument in each."""
    boxes, parameters = set(BOXES), set()
    grew = True
    while grew:
        grew = False
        for s in sources:
            for m in DEFINITION.finditer(s.text):
                name, parameter = m.groups()
                if name in boxes:
                    parameters.add(parameter)
                    continue
                body = s.text[m.end() - 1:matching(s.text, m.end() - 1, "{", "}")]
                if any(re.search(r'\b{}\s*\(\s*{}\b'.format(b, parameter), body) for b in boxes):
                    boxes.add(name)
                    parameters.add(parameter)
                    grew = True
    return boxes, parameters


def texts_of(expression, source):
    """The messages `expression` can stand for, or None when it cannot be told."""
    expression = expression.strip()
    choice = split_top(expression, "?")
    if len(choice) == 2:
        branches = split_top(choice[1], ":")
        if len(branches) != 2:
            return None
        found = [texts_of(b, source) for b in branches]
        return None if None in found else found[0] | found[1]
    if LITERAL.fullmatch(expression):
        return {LITERAL.fullmatch(expression).group(1)}
    if expression in source.constants:
        return {source.constants[expression]}
    call = re.fullmatch(r'(\w+)\s*\(.*\)', expression, re.S)
    if call:
        body = source.body(call.group(1))
        if body is None:
            return None
        found = set()
        for m in re.finditer(r'\breturn\s+([^;]+);', body):
            value = m.group(1).strip()
            if LITERAL.fullmatch(value):
                found.add(LITERAL.fullmatch(value).group(1))
            elif value in source.constants:
                found.add(source.constants[value])
        for m in re.finditer(r'\bstr_format\s*\([^,]+,[^,]+,\s*"((?:\\.|[^"\\])*)"', body):
            found.add(m.group(1))
        return found or None
    return None


def launcher_messages(sources=None):
    """{message: where it is shown} and the calls whose message cannot be told."""
    sources = sources or [Source(p) for p in SOURCES]
    boxes, parameters = box_functions(sources)
    messages, unknown = {}, []
    for s in sources:
        for box in sorted(boxes):
            for argument, where in s.calls(box):
                if argument in parameters:
                    continue  # handed on: its callers are looked at
                found = texts_of(argument, s)
                if found is None:
                    unknown.append(f"{where}: {box}({argument}, ...)")
                for text in found or ():
                    messages.setdefault(text, where)
    return messages, unknown


def modem_answers():
    """The words of the modem's answers the session reads, from its table."""
    table = ANSWERS.search(Source(MODEM_LINK).text)
    return ANSWER_ROW.findall(table.group(1)) if table else []


def heading(message):
    """A pattern for the message as a heading line: a number formatted into
    it stands as a word (N), and a detail may follow after a colon."""
    parts = FORMAT.split(message)
    return r"\S+".join(re.escape(p) for p in parts) + r"(:.*)?"


def explained(lines, pattern):
    """Whether a line is `pattern` alone, followed (after further heading
    lines, for messages explained together) by an indented explanation."""
    for k, line in enumerate(lines):
        if not re.fullmatch(pattern, line):
            continue
        following = lines[k + 1:]
        while following and following[0] and not following[0].startswith(" "):
            following = following[1:]
        if following and following[0].startswith("    ") and following[0].strip():
            return True
    return False


class MessagesTest(unittest.TestCase):
    def test_the_sources_show_no_message_this_test_cannot_see(self):
        messages, unknown = launcher_messages()
        self.assertEqual(unknown, [], "error boxes whose message is not a text of the sources")
        # The reading of the sources finds what it must: the session's, the
        # game's and the help viewer's messages.
        self.assertEqual(modem_answers(), ["NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER", "ERROR"])
        for known in ("Failed initializing communication channel", "Vector Siege ended with exit code %d",
                      "Vector Siege stayed resident", "Failed opening file", "Out of memory"):
            self.assertIn(known, messages)

    def test_the_reading_of_the_sources_finds_handed_on_texts_and_refuses_others(self):
        snippet = r'''
            const char MSG_LOST[] = "The line \"dropped\"";
            void fail(const char* message) { error_box(message, nullptr); }
            const char* why(int r) { if (r) return "Stopped"; str_format(b, sizeof b, "Code %d", r); return b; }
            void a() { fail(MSG_LOST); error_box(r < 0 ? "Gone" : why(r), nullptr); }
            void b() { error_box(buffer, nullptr); }  // error_box("in a comment")
        '''
        messages, unknown = launcher_messages([Source(os.path.join(ROOT, "x.cpp"), snippet)])
        self.assertEqual(set(messages), {'The line \\"dropped\\"', "Gone", "Stopped", "Code %d"})
        self.assertEqual(unknown, ["x.cpp:6: error_box(buffer, ...)"])
        self.assertTrue(explained(["Code N", "Other", "    what to do"], heading("Code %d")))
        self.assertFalse(explained(["Code N", "", "    far away"], heading("Code %d")))

    def test_every_message_is_explained_in_the_readme_and_the_help(self):
        messages, _ = launcher_messages()
        # "Modem said %s" stands for each answer of the modem the session reads.
        self.assertIn("Modem said %s", messages)
        for words in modem_answers():
            messages[f"Modem said {words}"] = "launcher/modem_link.cpp: MODEM_ANSWERS"
        with open(README, "rb") as f:
            readme = f.read().decode("cp437").split("\r\n")
        with open(HELP_SOURCE, encoding="latin-1") as f:
            help_lines = f.read().split("\n")
        for message, where in sorted(messages.items()):
            with self.subTest(message=message, shown_at=where):
                self.assertTrue(explained(readme, heading(message)),
                                "README.TXT: no line with the message alone, followed by what to do")
                self.assertTrue(explained(help_lines, r"\*" + heading(message) + r"\*"),
                                "docs/help/vsmodem.txt: no *message* line followed by what to do")


if __name__ == "__main__":
    unittest.main()
