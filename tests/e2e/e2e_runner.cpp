// End-to-end runner: reads every *.cases file of the case directory at
// start-up, registers one test per case (suite = file name, test = case
// name), and runs each case against the real qzadm binary. The case format
// is described in README.md beside the case files.
//
// QZADM_UPDATE_GOLDEN=1 rewrites the out/exit/calls blocks of each case
// that runs with what the binary printed; QZADM_E2E_KEEP=1 keeps the
// temporary directories; QZADM_E2E_TIMEOUT sets the seconds one run may
// take (default 60).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char kCaseDir[] = QZADM_E2E_DIR;
// The binaries under test: the ones built beside the runner, or the ones
// that QZADM_E2E_BINARY, QZADM_E2E_SIMLIB and QZADM_E2E_QZSIM name (the
// Windows build, for one). QZADM_E2E_LAUNCHER names a program that runs
// them (wine for the Windows build); its runs' output is compared with
// CRLF line ends turned into LF.
const char* from_environment(const char* name, const char* built) {
    const char* value = getenv(name);
    return (value != nullptr && value[0] != '\0') ? value : built;
}
const char* const kBinary = from_environment("QZADM_E2E_BINARY", QZADM_E2E_BINARY);
const char* const kSimLib = from_environment("QZADM_E2E_SIMLIB", QZADM_E2E_SIMLIB);
const char* const kQzsim = from_environment("QZADM_E2E_QZSIM", QZADM_E2E_QZSIM);
const char* const kLauncher = from_environment("QZADM_E2E_LAUNCHER", "");
constexpr const char* kDefaultNow = "1700000000";
constexpr const char* kNoNewline = "\\ no newline at end";

// ---------------------------------------------------------------- parsing

struct EnvSetting {
    std::string name;
    std::string value;
};

struct CaseRun {
    int line = 0;  // 0-based index of the "run" line
    const char* binary = kBinary;  // qzadm, or qzsim for a "qzsim" line
    std::vector<std::string> arguments;
    std::vector<EnvSetting> env;
    std::string input;
    int last_directive = 0;  // last line that belongs to the run itself

    bool has_out = false;
    std::string out;
    int out_begin = -1, out_end = -1;  // line range of the block, header included

    bool has_exit = false;
    int exit_code = 0;
    int exit_line = -1;

    // Parts of the output instead of the whole: the output begins with
    // `out_begins`, and holds each `out_has` text somewhere.
    bool has_partial_out = false;
    std::string out_begins;
    std::vector<std::string> out_has;

    bool has_calls = false;
    std::vector<std::string> calls;  // the file's calls-start lines, then the block's
    size_t calls_start = 0;          // how many lines came from calls-start
    int calls_begin = -1, calls_end = -1;

    // The whole standard error, when an "err" block gives it.
    bool has_err = false;
    std::string err;
    // The longest the run may take ("within SECONDS"; 0: the usual bound).
    int within_seconds = 0;
    // "stop-when TEXT": SIGTERM once standard output holds TEXT.
    std::string stop_when;
    // "cwd PATH": the run starts in this directory under the case's own,
    // made first.
    std::string cwd;
    // "background ARGS" starts qzadm and goes on at once, when its output
    // has begun; "kill-background" kills it with SIGKILL. Neither is checked.
    enum class Kind { kRun, kBackground, kKillBackground } kind = Kind::kRun;
};

struct Case {
    std::string name;
    std::string test_name;
    std::string scenario;  // file in scenarios/, or "default"
    int line = 0;
    std::vector<CaseRun> runs;
    struct File {
        std::string name;
        std::string text;
        bool executable;
    };
    std::vector<File> files;     // written into the case's directory first
    std::vector<File> expected;  // must be there, so, after the runs
    std::vector<std::string> fifos;  // FIFOs made in the case's directory first
    bool has_smtp = false;
    std::vector<std::string> smtp_steps;  // the scripted SMTP peer
    bool has_received = false;
    std::vector<std::string> received;    // what the peer must have received
};

struct CaseFile {
    std::string path;
    std::string suite;
    std::vector<std::string> lines;
    std::vector<Case> cases;
    std::string error;  // empty when the file parsed
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

std::string sanitize_name(const std::string& name) {
    std::string out;
    for (char c : name) out += (isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    return out.empty() ? "_" : out;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Cuts a trailing "# comment" (a '#' at the start or behind a blank).
std::string strip_comment(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return trim(s.substr(0, i));
    }
    return trim(s);
}

// Splits the words of a run line: blanks separate, "..." quotes (with \",
// \\, and \r and \n for CR and LF inside), a '#' that starts a word outside quotes ends the line.
bool split_arguments(const std::string& text, std::vector<std::string>* words, std::string* error) {
    size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i >= text.size() || text[i] == '#') return true;
        std::string word;
        bool quoted = false;
        while (i < text.size()) {
            char c = text[i];
            if (quoted) {
                if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                    word += text[i + 1];
                    i += 2;
                    continue;
                }
                if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
                    word += text[i + 1] == 'r' ? '\r' : '\n';
                    i += 2;
                    continue;
                }
                if (c == '"') {
                    quoted = false;
                    ++i;
                    continue;
                }
                word += c;
                ++i;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r') break;
            if (c == '"') {
                quoted = true;
                ++i;
                continue;
            }
            word += c;
            ++i;
        }
        if (quoted) {
            *error = "unterminated quote";
            return false;
        }
        words->push_back(word);
    }
}

// Parses one block of "|" lines starting at `at`; returns the index behind it.
int parse_text_block(const std::vector<std::string>& lines, int at, std::vector<std::string>* body,
                     bool* no_newline, std::string* error) {
    *no_newline = false;
    int i = at;
    for (; i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[i];
        if (line.empty() || (line[0] != '|' && line[0] != '\\')) break;
        if (*no_newline) {
            *error = "text after \"" + std::string(kNoNewline) + "\"";
            return -1;
        }
        if (line[0] == '\\') {
            if (line != kNoNewline) {
                *error = "unknown marker line";
                return -1;
            }
            *no_newline = true;
            continue;
        }
        if (line == "|") {
            body->push_back("");
        } else if (line.size() >= 2 && line[1] == ' ') {
            body->push_back(line.substr(2));
        } else {
            *error = "a text line starts with \"| \"";
            return -1;
        }
    }
    return i;
}

// Reads a case file under a shared lock, so that a golden update of another
// test process (which rewrites the file in place under an exclusive lock)
// is never seen half written.
bool read_case_file(const std::string& path, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool locked = flock(fd, LOCK_SH) == 0;
    bool ok = locked && read_file(path, text);
    if (locked) flock(fd, LOCK_UN);
    close(fd);
    return ok;
}

void parse_case_text(CaseFile* file, const std::string& text);

void parse_case_file(CaseFile* file) {
    std::string text;
    if (!read_case_file(file->path, &text)) {
        file->error = "cannot read the file";
        return;
    }
    parse_case_text(file, text);
}

// What the directives see while one file is read: the file's own settings,
// the case being read, and the line at hand.
struct CaseParser {
    CaseFile* file = nullptr;
    std::string file_scenario = "default";
    std::vector<std::string> calls_start;  // the file's calls-start block
    Case* current = nullptr;
    std::vector<EnvSetting> env;
    std::set<std::string> names;

    int at = 0;        // the directive's line
    int next = 0;      // the line behind what it used
    std::string keyword;
    std::string rest;          // the rest of the line, trimmed, comment stripped
    std::string words;         // the rest of the line, trimmed, comment kept
    std::string literal_rest;  // the rest as written, blanks and '#' included
    std::string error;         // why the file is refused

    CaseRun* run() { return current->runs.empty() ? nullptr : &current->runs.back(); }
    bool fail(const std::string& why) {
        error = why;
        return false;
    }
    // The "|" block behind the directive; sets `next` behind it.
    bool block(std::vector<std::string>* body, bool* no_newline) {
        next = parse_text_block(file->lines, at + 1, body, no_newline, &error);
        return next >= 0;
    }
};

bool take_calls_start(CaseParser& p) {
    bool no_newline = false;
    p.calls_start.clear();
    if (!p.block(&p.calls_start, &no_newline)) return false;
    return !no_newline || p.fail("calls lines always end in a newline");
}

bool take_file_scenario(CaseParser& p) {
    if (p.rest.empty()) return p.fail("scenario without a name");
    p.file_scenario = p.rest;
    return true;
}

bool take_case(CaseParser& p) {
    if (p.rest.empty()) return p.fail("case without a name");
    p.file->cases.push_back(Case{});
    p.current = &p.file->cases.back();
    p.current->name = p.rest;
    p.current->test_name = sanitize_name(p.rest);
    p.current->scenario = p.file_scenario;
    p.current->line = p.at;
    if (!p.names.insert(p.current->test_name).second)
        return p.fail("case name \"" + p.rest + "\" is not unique");
    p.env.clear();
    return true;
}

bool take_case_scenario(CaseParser& p) {
    if (p.run() != nullptr) return p.fail("scenario after the first run");
    if (p.rest.empty()) return p.fail("scenario without a name");
    p.current->scenario = p.rest;
    return true;
}

bool take_env(CaseParser& p) {
    size_t eq = p.rest.find('=');
    if (eq == std::string::npos || eq == 0) return p.fail("env needs NAME=VALUE");
    p.env.push_back({p.rest.substr(0, eq), p.rest.substr(eq + 1)});
    return true;
}

// "file", "script" and "expect-file": a named text block.
bool take_named_file(CaseParser& p) {
    if (p.rest.empty() || p.rest.find('/') != std::string::npos)
        return p.fail(p.keyword + " needs a plain file name");
    if (p.run() != nullptr && p.keyword != "expect-file")
        return p.fail(p.keyword + " belongs before the first run");
    std::vector<std::string> body;
    bool no_newline = false;
    if (!p.block(&body, &no_newline)) return false;
    std::string text = join_lines(body);
    if (no_newline && !text.empty()) text.pop_back();
    if (p.keyword == "expect-file")
        p.current->expected.push_back({p.rest, text, false});
    else
        p.current->files.push_back({p.rest, text, p.keyword == "script"});
    return true;
}

// "smtp" (the peer's script) and "received" (what it must have got).
bool take_smtp_block(CaseParser& p) {
    if (!p.rest.empty()) return p.fail(p.keyword + " takes nothing on its line");
    std::vector<std::string> body;
    bool no_newline = false;
    if (!p.block(&body, &no_newline)) return false;
    if (p.keyword == "received") {
        p.current->has_received = true;
        p.current->received = body;
        return true;
    }
    if (p.run() != nullptr) return p.fail("smtp belongs before the first run");
    p.current->has_smtp = true;
    p.current->smtp_steps = body;
    return true;
}

bool take_fifo(CaseParser& p) {
    if (p.rest.empty() || p.rest.find('/') != std::string::npos)
        return p.fail("fifo needs a plain file name");
    p.current->fifos.push_back(p.rest);
    return true;
}

// "within", "stop-when" and "cwd": how the last run runs.
bool take_run_setting(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr || run->kind == CaseRun::Kind::kKillBackground)
        return p.fail(p.keyword + " belongs to a run");
    if (p.keyword == "cwd") {
        run->cwd = p.rest;
    } else if (p.keyword == "stop-when") {
        run->stop_when = p.rest;
    } else {
        run->within_seconds = atoi(p.rest.c_str());
        if (run->within_seconds <= 0) return p.fail("within needs seconds");
    }
    if (!run->has_out && !run->has_exit) run->last_directive = p.at;
    return true;
}

bool take_kill_background(CaseParser& p) {
    CaseRun next;
    next.line = p.at;
    next.last_directive = p.at;
    next.kind = CaseRun::Kind::kKillBackground;
    p.current->runs.push_back(next);
    return true;
}

// "run" (qzadm), "qzsim" and "background".
bool take_run(CaseParser& p) {
    CaseRun next;
    if (p.keyword == "qzsim") next.binary = kQzsim;
    if (p.keyword == "background") next.kind = CaseRun::Kind::kBackground;
    next.line = p.at;
    next.last_directive = p.at;
    next.env = p.env;
    if (!split_arguments(p.words, &next.arguments, &p.error)) return false;
    p.current->runs.push_back(next);
    return true;
}

bool take_stdin(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr || run->has_out) return p.fail(p.keyword + " belongs behind its run line");
    run->input += p.literal_rest;
    if (p.keyword == "stdin") run->input += "\n";
    run->last_directive = p.at;
    return true;
}

bool take_err(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr) return p.fail("err before any run");
    std::vector<std::string> body;
    bool no_newline = false;
    if (!p.block(&body, &no_newline)) return false;
    run->has_err = true;
    run->err = join_lines(body);
    if (no_newline && !run->err.empty()) run->err.pop_back();
    return true;
}

bool take_out(CaseParser& p, CaseRun* run, const std::vector<std::string>& body, bool no_newline) {
    if (run->has_out) return p.fail("second out block for one run");
    if (run->has_partial_out) return p.fail("out and out-begins/out-has for one run");
    run->has_out = true;
    run->out = join_lines(body);
    if (no_newline && !run->out.empty()) run->out.pop_back();
    run->out_begin = p.at;
    run->out_end = p.next;
    return true;
}

bool take_calls(CaseParser& p, CaseRun* run, const std::vector<std::string>& body, bool no_newline) {
    if (run->has_calls) return p.fail("second calls block for one run");
    if (no_newline) return p.fail("calls lines always end in a newline");
    run->has_calls = true;
    run->calls = p.calls_start;
    run->calls.insert(run->calls.end(), body.begin(), body.end());
    run->calls_start = p.calls_start.size();
    run->calls_begin = p.at;
    run->calls_end = p.next;
    return true;
}

// "out" and "calls": the run's whole output or call log.
bool take_whole_block(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr) return p.fail(p.keyword + " before any run");
    if (!p.rest.empty()) return p.fail(p.keyword + " takes nothing on its line");
    std::vector<std::string> body;
    bool no_newline = false;
    if (!p.block(&body, &no_newline)) return false;
    return p.keyword == "out" ? take_out(p, run, body, no_newline)
                              : take_calls(p, run, body, no_newline);
}

// "out-begins" and "out-has": parts of the output.
bool take_partial_out(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr) return p.fail(p.keyword + " before any run");
    if (run->has_out) return p.fail(p.keyword + " and out for one run");
    std::vector<std::string> body;
    bool no_newline = false;
    if (!p.block(&body, &no_newline)) return false;
    if (no_newline) return p.fail(p.keyword + " blocks are whole lines");
    run->has_partial_out = true;
    if (p.keyword == "out-begins")
        run->out_begins = join_lines(body);
    else
        run->out_has.push_back(join_lines(body));
    return true;
}

bool take_exit(CaseParser& p) {
    CaseRun* run = p.run();
    if (run == nullptr) return p.fail("exit before any run");
    if (run->has_exit) return p.fail("second exit for one run");
    char* tail = nullptr;
    long code = strtol(p.rest.c_str(), &tail, 10);
    if (p.rest.empty() || *tail != '\0') return p.fail("exit needs a number");
    run->has_exit = true;
    run->exit_code = static_cast<int>(code);
    run->exit_line = p.at;
    return true;
}

bool take_end(CaseParser& p) {
    if (p.current->runs.empty()) return p.fail("case \"" + p.current->name + "\" has no run");
    p.current = nullptr;
    return true;
}

// The directives: where each may stand (outside a case or inside one) and
// its handler. A handler returns false after setting the parser's error.
struct Directive {
    const char* keyword;
    bool inside_case;
    bool (*take)(CaseParser& p);
};

constexpr Directive kDirectives[] = {
    {"calls-start", false, take_calls_start},
    {"scenario", false, take_file_scenario},
    {"case", false, take_case},
    {"scenario", true, take_case_scenario},
    {"env", true, take_env},
    {"file", true, take_named_file},
    {"script", true, take_named_file},
    {"expect-file", true, take_named_file},
    {"smtp", true, take_smtp_block},
    {"received", true, take_smtp_block},
    {"fifo", true, take_fifo},
    {"within", true, take_run_setting},
    {"stop-when", true, take_run_setting},
    {"cwd", true, take_run_setting},
    {"kill-background", true, take_kill_background},
    {"run", true, take_run},
    {"qzsim", true, take_run},
    {"background", true, take_run},
    {"stdin", true, take_stdin},
    {"stdin-raw", true, take_stdin},
    {"err", true, take_err},
    {"out", true, take_whole_block},
    {"calls", true, take_whole_block},
    {"out-begins", true, take_partial_out},
    {"out-has", true, take_partial_out},
    {"exit", true, take_exit},
    {"end", true, take_end},
};

const Directive* find_directive(const std::string& keyword, bool inside_case) {
    for (const Directive& d : kDirectives)
        if (keyword == d.keyword && d.inside_case == inside_case) return &d;
    return nullptr;
}

// Splits the line at `at` into its keyword and the rest; false for a blank
// or comment line.
bool read_directive_line(CaseParser& p, int at) {
    const std::string& raw = p.file->lines[at];
    const std::string stripped = trim(raw);
    if (stripped.empty() || stripped[0] == '#') return false;
    const size_t blank = stripped.find_first_of(" \t");
    p.at = at;
    p.next = at + 1;
    p.keyword = stripped.substr(0, blank);
    const size_t after = raw.find(p.keyword) + p.keyword.size();
    p.literal_rest = after < raw.size() ? raw.substr(after + 1) : "";
    p.words = blank == std::string::npos ? "" : stripped.substr(blank + 1);
    p.rest = blank == std::string::npos ? "" : strip_comment(p.words);
    return true;
}

// Why a line that names no directive of its place is refused.
std::string misplaced(const CaseParser& p) {
    if (p.current == nullptr) return "\"" + p.keyword + "\" outside a case";
    const char first = p.file->lines[p.at][0];
    if (first == '|' || first == '\\') return "text line outside an out or calls block";
    return "unknown directive \"" + p.keyword + "\"";
}

void parse_case_text(CaseFile* file, const std::string& text) {
    file->lines = split_lines(text);
    CaseParser p;
    p.file = file;
    const int n = static_cast<int>(file->lines.size());
    auto fail = [&](int index, const std::string& why) {
        file->error = "line " + std::to_string(index + 1) + ": " + why;
    };
    for (int i = 0; i < n;) {
        if (!read_directive_line(p, i)) {
            ++i;
            continue;
        }
        const Directive* d = find_directive(p.keyword, p.current != nullptr);
        if (d == nullptr) return fail(i, misplaced(p));
        if (!d->take(p)) return fail(i, p.error);
        i = p.next;
    }
    if (p.current != nullptr) fail(n - 1, "case \"" + p.current->name + "\" lacks its end line");
}

// ---------------------------------------------------------------- running

// The port of the case's scripted SMTP peer ("0" without one).
std::string g_smtp_port = "0";
// The process id of the case's background run, which output shows as
// @BACKGROUND_PID@ ("" without one).
std::string g_background_pid;

std::string substitute(std::string text, const std::string& tmp) {
    const std::pair<std::string, std::string> marks[] = {
        {"@SMTP_PORT@", g_smtp_port},
        {"@SIMLIB@", kSimLib},
        {"@SCENARIOS@", std::string(kCaseDir) + "/scenarios"},
        {"@TMP@", tmp},
    };
    for (const auto& [mark, value] : marks) {
        size_t at = 0;
        while ((at = text.find(mark, at)) != std::string::npos) {
            text.replace(at, mark.size(), value);
            at += value.size();
        }
    }
    return text;
}

// The scenarios directory's path in a run's output reads as @SCENARIOS@, so
// that messages naming files there compare on every machine.
std::string mark_scenarios_directory(std::string text) {
    const std::string path = std::string(kCaseDir) + "/scenarios";
    size_t at = 0;
    while ((at = text.find(path, at)) != std::string::npos) {
        text.replace(at, path.size(), "@SCENARIOS@");
        at += 11;
    }
    return text;
}

struct RunResult {
    bool started = false;
    pid_t background = 0;  // a background run's process
    double seconds = 0;    // how long the run took
    std::string failure;  // why the binary could not run to its end
    std::string out;
    std::string err;
    int exit_code = -1;
    std::vector<std::string> calls;
};

std::vector<std::string> build_environment(const CaseRun& run, const std::string& tmp,
                                           const std::string& state, const std::string& call_log) {
    // The run sees the runner's environment without anything that could
    // steer qzadm or the simulator, plus the case's own settings.
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string name = entry.substr(0, eq);
        if (name.rfind("QZADM_", 0) == 0 || name == "HOME" || name == "XDG_STATE_HOME" ||
            name == "TZ" || name == "LC_ALL")
            continue;
        vars.push_back({name, entry.substr(eq + 1)});
    }
    auto set = [&](const std::string& name, const std::string& value) {
        for (auto& v : vars) {
            if (v.first == name) {
                v.second = value;
                return;
            }
        }
        vars.push_back({name, value});
    };
    set("QZADM_SIM_STATE", state);
    set("QZADM_SIM_CALL_LOG", call_log);
    set("QZADM_SIM_NOW", kDefaultNow);
    set("HOME", tmp + "/home");
    set("XDG_STATE_HOME", tmp + "/home/.local/state");
    set("TZ", "UTC");
    set("LC_ALL", "C");
    for (const EnvSetting& e : run.env) set(e.name, substitute(e.value, tmp));
    std::vector<std::string> out;
    for (const auto& v : vars) out.push_back(v.first + "=" + v.second);
    return out;
}

std::string crlf_to_lf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

int run_timeout_seconds() {
    const char* text = getenv("QZADM_E2E_TIMEOUT");
    int seconds = text ? atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult run_binary(const CaseRun& run, const std::string& tmp, const std::string& state, int index) {
    RunResult result;
    const auto started = std::chrono::steady_clock::now();
    std::string tag = std::to_string(index + 1);
    std::string out_path = tmp + "/stdout-" + tag;
    std::string err_path = tmp + "/stderr-" + tag;
    std::string log_path = tmp + "/calls-" + tag + ".jsonl";

    std::vector<std::string> arguments = {run.binary};
    if (kLauncher[0] != '\0') arguments.insert(arguments.begin(), kLauncher);
    for (const std::string& a : run.arguments) arguments.push_back(substitute(a, tmp));
    std::vector<std::string> environment = build_environment(run, tmp, state, log_path);
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int input_pipe[2];
    if (pipe2(input_pipe, O_CLOEXEC) != 0) {
        result.failure = std::string("pipe: ") + strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_pipe[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string directory = run.cwd.empty() ? tmp : tmp + "/" + run.cwd;
    if (!run.cwd.empty()) fs::create_directories(directory);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    pid_t pid = 0;
    int spawn_error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(input_pipe[0]);
    if (spawn_error != 0) {
        close(input_pipe[1]);
        result.failure = std::string("cannot start ") + run.binary + ": " + strerror(spawn_error);
        return result;
    }
    result.started = true;

    // The input goes in from its own thread, so that a binary that reads
    // none of it (or exits early) never blocks the runner.
    std::thread writer([fd = input_pipe[1], input = run.input]() {
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });

    if (run.kind == CaseRun::Kind::kBackground) {
        // Goes on once the run has begun its output (up to 10 s).
        writer.detach();
        for (int i = 0; i < 500 && file_text(out_path).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        result.background = pid;
        result.exit_code = 0;
        return result;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run_timeout_seconds());
    int status = 0;
    bool stop_sent = run.stop_when.empty();
    for (int turn = 0;; ++turn) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (!stop_sent && turn % 10 == 0 &&
            file_text(out_path).find(run.stop_when) != std::string::npos) {
            kill(pid, SIGTERM);
            stop_sent = true;
        }
        if (done < 0 && errno != EINTR) {
            result.failure = std::string("waitpid: ") + strerror(errno);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.failure = "timed out after " + std::to_string(run_timeout_seconds()) + " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    writer.join();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    read_file(out_path, &result.out);
    if (kLauncher[0] != '\0') result.out = crlf_to_lf(result.out);
    result.out = mark_scenarios_directory(result.out);
    // The case's directory differs from run to run: it shows as @TMP@.
    for (size_t at = 0; (at = result.out.find(tmp, at)) != std::string::npos;) {
        result.out.replace(at, tmp.size(), "@TMP@");
        at += 5;
    }
    const std::string pid_mark = "(process " + g_background_pid + ")";
    for (size_t at = 0; !g_background_pid.empty() &&
                        (at = result.out.find(pid_mark, at)) != std::string::npos;) {
        result.out.replace(at, pid_mark.size(), "(process @BACKGROUND_PID@)");
        at += 26;
    }
    read_file(err_path, &result.err);
    if (kLauncher[0] != '\0') result.err = crlf_to_lf(result.err);
    for (size_t at = 0; (at = result.err.find(tmp, at)) != std::string::npos;) {
        result.err.replace(at, tmp.size(), "@TMP@");
        at += 5;
    }
    std::string log;
    if (read_file(log_path, &log)) result.calls = split_lines(log);
    if (result.failure.empty()) {
        if (WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.failure = "killed by signal " + std::to_string(WTERMSIG(status));
        }
    }
    return result;
}

// ------------------------------------------------------ scripted SMTP peer

// A peer on 127.0.0.1 that plays a case's script to the one connection it
// accepts and keeps every byte it receives. Steps:
//   send TEXT     sends TEXT and CRLF
//   split TEXT    the same in two segments, 100 ms apart
//   trickle MS TEXT  the same one byte at a time, MS milliseconds apart
//   raw TEXT      sends TEXT with "\r" and "\n" as CR and LF, nothing added
//   read          reads one line (up to LF)
//   read-data     reads up to the CRLF.CRLF that ends a message
//   silence       sends nothing more
//   close         closes the connection
//   reset         closes it with a reset, so the client's next send fails
// After the last step the peer reads until the client closes.
class SmtpPeer {
public:
    explicit SmtpPeer(std::vector<std::string> steps) : steps_(std::move(steps)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SmtpPeer() { stop(); }

    int port() const { return port_; }

    // Ends the peer (the runs are over) and returns what it received.
    std::string stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
        listener_ = -1;
        return received_;
    }

private:
    // Waits for `fd` to be readable, giving up when the runs are over and
    // nothing came for a second.
    bool readable(int fd) {
        for (int idle = 0;; ++idle) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return true;
            if (stopping_ && idle > 20) return false;
        }
    }

    bool read_until(int fd, const std::string& end) {
        size_t from = received_.size();
        while (received_.find(end, from) == std::string::npos) {
            char buffer[4096];
            if (!readable(fd)) return false;
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            received_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    static std::string unescape(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
                out += text[++i] == 'r' ? '\r' : '\n';
            } else {
                out += text[i];
            }
        }
        return out;
    }

    bool play(int fd, const std::string& step) {
        size_t blank = step.find(' ');
        std::string verb = step.substr(0, blank);
        std::string text = blank == std::string::npos ? "" : step.substr(blank + 1);
        if (verb == "send") text += "\r\n";
        if (verb == "raw") text = unescape(text);
        if (verb == "send" || verb == "raw") return send(fd, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
        if (verb == "split") {
            text += "\r\n";
            size_t half = text.size() / 2;
            send(fd, text.data(), half, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return send(fd, text.data() + half, text.size() - half, MSG_NOSIGNAL) >= 0;
        }
        if (verb == "trickle") {
            // "trickle MS TEXT": TEXT and CRLF, one byte every MS milliseconds.
            size_t gap = text.find(' ');
            int ms = atoi(text.substr(0, gap).c_str());
            text = (gap == std::string::npos ? "" : text.substr(gap + 1)) + "\r\n";
            for (char c : text) {
                if (stopping_ || send(fd, &c, 1, MSG_NOSIGNAL) < 0) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            return true;
        }
        if (verb == "read") return read_until(fd, "\n");
        if (verb == "read-data") return read_until(fd, "\r\n.\r\n");
        return false;  // silence, close
    }

    void serve() {
        if (!readable(listener_)) return;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        bool closed = false;
        for (const std::string& step : steps_) {
            if (step == "reset") {
                linger abort{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
            if (step == "close" || step == "reset") closed = true;
            if (!play(fd, step)) break;
        }
        if (!closed) read_until(fd, std::string(1, '\0') + "end of input");
        close(fd);
    }

    std::vector<std::string> steps_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::string received_;
};

// The received bytes as lines split after each LF, CR shown as "\r".
std::vector<std::string> received_lines(const std::string& bytes) {
    std::string shown;
    for (char c : bytes) shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return split_lines(shown);
}

// ------------------------------------------------------------------ diffs

// A line diff (longest common subsequence) with three lines of context.
std::string line_diff(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    size_t n = expected.size(), m = actual.size();
    std::ostringstream out;
    out << "--- expected\n+++ actual\n";
    if (n * m > 4000000) {
        for (const auto& l : expected) out << "-" << l << "\n";
        for (const auto& l : actual) out << "+" << l << "\n";
        return out.str();
    }
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = expected[i] == actual[j] ? lcs[i + 1][j + 1] + 1
                                                 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    struct Op {
        char kind;
        std::string text;
    };
    std::vector<Op> ops;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && expected[i] == actual[j]) {
            ops.push_back({' ', expected[i++]});
            ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            ops.push_back({'-', expected[i++]});
        } else {
            ops.push_back({'+', actual[j++]});
        }
    }
    constexpr size_t kContext = 3;
    std::vector<bool> shown(ops.size(), false);
    for (size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].kind == ' ') continue;
        size_t from = k >= kContext ? k - kContext : 0;
        for (size_t c = from; c < ops.size() && c <= k + kContext; ++c) shown[c] = true;
    }
    bool skipped = false;
    for (size_t k = 0; k < ops.size(); ++k) {
        if (!shown[k]) {
            skipped = true;
            continue;
        }
        if (skipped) out << "@@\n";
        skipped = false;
        out << ops[k].kind << ops[k].text << "\n";
    }
    return out.str();
}

// Output as lines, with a visible mark when the last line lacks its newline.
std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines = split_lines(text);
    if (!text.empty() && text.back() != '\n') lines.push_back(kNoNewline);
    return lines;
}

// ------------------------------------------------------- golden updates

std::vector<std::string> out_block(const std::string& out) {
    std::vector<std::string> block = {"out"};
    for (const std::string& line : split_lines(out)) block.push_back(line.empty() ? "|" : "| " + line);
    if (!out.empty() && out.back() != '\n') block.push_back(kNoNewline);
    return block;
}

// The block leaves out the file's calls-start lines when the log begins
// with them.
std::vector<std::string> calls_block(const std::vector<std::string>& calls, const CaseRun& run) {
    std::vector<std::string> block = {"calls"};
    size_t skip = run.calls_start;
    if (calls.size() < skip || !std::equal(run.calls.begin(), run.calls.begin() + skip, calls.begin()))
        skip = 0;
    for (size_t i = skip; i < calls.size(); ++i)
        block.push_back(calls[i].empty() ? "|" : "| " + calls[i]);
    return block;
}

struct Edit {
    int begin;
    int end;  // begin == end: insertion
    std::vector<std::string> lines;
};

// Rewrites the case's expected blocks in the file, under an exclusive lock
// on the file itself (cases of one file may run in parallel). The file is
// re-read under the lock and written in place, so every writer sees the
// other writers' changes.
std::string update_golden(const std::string& path, const std::string& case_name,
                          const std::vector<RunResult>& results) {
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path + ": " + strerror(errno);
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return "cannot lock " + path;
    }
    std::string failure;
    CaseFile file;
    file.path = path;
    std::string text;
    if (read_file(path, &text))
        parse_case_text(&file, text);
    else
        file.error = "cannot read the file";
    const Case* found = nullptr;
    for (const Case& c : file.cases)
        if (c.name == case_name) found = &c;
    if (!file.error.empty()) {
        failure = "case file no longer parses: " + file.error;
    } else if (found == nullptr || found->runs.size() != results.size()) {
        failure = "case changed while it ran";
    } else {
        std::vector<Edit> edits;
        for (size_t r = 0; r < results.size(); ++r) {
            const CaseRun& run = found->runs[r];
            const RunResult& got = results[r];
            if (run.kind != CaseRun::Kind::kRun) continue;  // never checked
            std::vector<std::string> out = out_block(got.out);
            std::vector<std::string> exit_line = {"exit " + std::to_string(got.exit_code)};
            if (run.has_partial_out) {
                // Partial checks are written by hand; only the exit code is kept up to date.
                if (run.has_exit) edits.push_back({run.exit_line, run.exit_line + 1, exit_line});
            } else if (run.has_out) {
                edits.push_back({run.out_begin, run.out_end, out});
                if (run.has_exit)
                    edits.push_back({run.exit_line, run.exit_line + 1, exit_line});
                else
                    edits.push_back({run.out_end, run.out_end, exit_line});
            } else {
                int at = run.has_exit ? run.exit_line : run.last_directive + 1;
                if (run.has_exit) {
                    edits.push_back({run.exit_line, run.exit_line + 1, exit_line});
                    edits.push_back({at, at, out});
                } else {
                    out.insert(out.end(), exit_line.begin(), exit_line.end());
                    edits.push_back({at, at, out});
                }
            }
            if (run.has_calls)
                edits.push_back({run.calls_begin, run.calls_end, calls_block(got.calls, run)});
        }
        // Bottom up, replacements before insertions at the same line, so
        // that every recorded line index stays valid.
        std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
            if (a.begin != b.begin) return a.begin > b.begin;
            return (a.end - a.begin) > (b.end - b.begin);
        });
        std::vector<std::string> lines = file.lines;
        for (const Edit& e : edits) {
            lines.erase(lines.begin() + e.begin, lines.begin() + e.end);
            lines.insert(lines.begin() + e.begin, e.lines.begin(), e.lines.end());
        }
        text = join_lines(lines);
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) !=
                                         static_cast<ssize_t>(text.size()))
            failure = "cannot write " + path + ": " + strerror(errno);
    }
    flock(fd, LOCK_UN);
    close(fd);
    return failure;
}

// ------------------------------------------------------------ the tests

bool update_mode() {
    const char* v = getenv("QZADM_UPDATE_GOLDEN");
    return v != nullptr && strcmp(v, "1") == 0;
}

class CaseTest : public testing::Test {
public:
    CaseTest(std::string path, Case c) : path_(std::move(path)), case_(std::move(c)) {}

    void TestBody() override {
        char pattern[4096];
        const char* base = getenv("TMPDIR");
        snprintf(pattern, sizeof pattern, "%s/qzadm-e2e-XXXXXX", base && *base ? base : "/tmp");
        ASSERT_NE(mkdtemp(pattern), nullptr) << "mkdtemp: " << strerror(errno);
        std::string tmp = pattern;
        fs::create_directories(tmp + "/home");
        std::string state = tmp + "/simulator.json";

        if (case_.scenario != "default") {
            std::string source = std::string(kCaseDir) + "/scenarios/" + case_.scenario;
            std::error_code ec;
            fs::copy_file(source, state, ec);
            ASSERT_FALSE(ec) << "cannot copy scenario " << source << ": " << ec.message();
        }

        for (const std::string& f : case_.fifos)
            ASSERT_EQ(mkfifo((tmp + "/" + f).c_str(), 0644), 0) << f << ": " << strerror(errno);
        for (const Case::File& f : case_.files) {
            std::string path = tmp + "/" + f.name;
            std::ofstream(path, std::ios::binary) << f.text;
            fs::permissions(path, f.executable ? fs::perms(0755) : fs::perms(0644));
        }

        std::unique_ptr<SmtpPeer> peer;
        if (case_.has_smtp) {
            peer = std::make_unique<SmtpPeer>(case_.smtp_steps);
            ASSERT_NE(peer->port(), 0) << "the SMTP peer can't listen on 127.0.0.1";
            g_smtp_port = std::to_string(peer->port());
        }

        bool update = update_mode();
        std::vector<RunResult> results;
        bool runs_ended = true;
        pid_t background = 0;
        for (size_t r = 0; r < case_.runs.size(); ++r) {
            const CaseRun& run = case_.runs[r];
            if (run.kind == CaseRun::Kind::kKillBackground) {
                if (background > 0) {
                    kill(background, SIGKILL);
                    waitpid(background, nullptr, 0);
                }
                background = 0;
                g_background_pid.clear();
                results.emplace_back();
                continue;
            }
            RunResult got = run_binary(run, tmp, state, static_cast<int>(r));
            if (run.kind == CaseRun::Kind::kBackground) {
                if (!got.failure.empty()) ADD_FAILURE() << path_ << ": " << got.failure;
                background = got.background;
                g_background_pid = std::to_string(background);
                results.push_back(std::move(got));
                continue;
            }
            std::string where = path_ + ":" + std::to_string(run.line + 1) + " (run " +
                                std::to_string(r + 1) + ")";
            if (!got.failure.empty()) {
                ADD_FAILURE() << where << ": " << got.failure << "\nstandard error:\n" << got.err;
                runs_ended = false;
            }
            if (!update && got.failure.empty()) check(run, got, where);
            results.push_back(std::move(got));
        }

        if (background > 0) {
            kill(background, SIGKILL);
            waitpid(background, nullptr, 0);
        }
        g_background_pid.clear();

        if (peer != nullptr) {
            std::vector<std::string> got = received_lines(peer->stop());
            if (case_.has_received && got != case_.received)
                ADD_FAILURE() << path_ << ": the SMTP peer received other bytes\n"
                              << line_diff(case_.received, got);
        }

        for (const Case::File& f : case_.expected) {
            std::string text;
            if (!read_file(tmp + "/" + f.name, &text))
                ADD_FAILURE() << path_ << ": " << f.name << " was not written";
            else if (text != f.text)
                ADD_FAILURE() << path_ << ": " << f.name << " differs\n"
                              << line_diff(output_lines(f.text), output_lines(text));
        }

        if (update && runs_ended) {
            std::string failure = update_golden(path_, case_.name, results);
            EXPECT_TRUE(failure.empty()) << failure;
        }

        const char* keep = getenv("QZADM_E2E_KEEP");
        if (keep != nullptr && strcmp(keep, "1") == 0) {
            printf("kept %s\n", tmp.c_str());
        } else {
            std::error_code ec;
            fs::remove_all(tmp, ec);
        }
    }

private:
    void check(const CaseRun& run, const RunResult& got, const std::string& where) {
        if (!(run.has_out || run.has_partial_out) || !run.has_exit) {
            ADD_FAILURE() << where << ": the run has no expected out/exit block; "
                          << "write them with QZADM_UPDATE_GOLDEN=1";
            return;
        }
        if (run.has_partial_out) {
            check_partial(run, got, where);
        } else if (got.out != run.out) {
            ADD_FAILURE() << where << ": standard output differs\n"
                          << line_diff(output_lines(run.out), output_lines(got.out))
                          << (got.err.empty() ? "" : "standard error:\n" + got.err);
        }
        EXPECT_EQ(got.exit_code, run.exit_code) << where << ": exit code";
        if (run.has_err && got.err != run.err)
            ADD_FAILURE() << where << ": standard error differs\n"
                          << line_diff(output_lines(run.err), output_lines(got.err));
        if (run.within_seconds > 0 && got.seconds > run.within_seconds)
            ADD_FAILURE() << where << ": took " << got.seconds << " s, more than "
                          << run.within_seconds << " s";
        if (run.has_calls && got.calls != run.calls) {
            ADD_FAILURE() << where << ": call log differs\n" << line_diff(run.calls, got.calls);
        }
    }

    void check_partial(const CaseRun& run, const RunResult& got, const std::string& where) {
        if (got.out.compare(0, run.out_begins.size(), run.out_begins) != 0) {
            ADD_FAILURE() << where << ": standard output does not begin with\n"
                          << run.out_begins << "\nit begins with\n"
                          << got.out.substr(0, run.out_begins.size());
        }
        for (const std::string& part : run.out_has) {
            if (got.out.find(part) == std::string::npos)
                ADD_FAILURE() << where << ": standard output lacks\n" << part << "\nit is\n" << got.out;
        }
    }

    std::string path_;
    Case case_;
};

class ParseErrorTest : public testing::Test {
public:
    ParseErrorTest(std::string path, std::string error)
        : path_(std::move(path)), error_(std::move(error)) {}
    void TestBody() override { ADD_FAILURE() << path_ << ": " << error_; }

private:
    std::string path_;
    std::string error_;
};

void register_cases() {
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCaseDir, ec)) {
        if (entry.path().extension() == ".cases") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        CaseFile file;
        file.path = path;
        file.suite = sanitize_name(fs::path(path).stem().string());
        parse_case_file(&file);
        if (!file.error.empty()) {
            testing::RegisterTest(file.suite.c_str(), "parse_error", nullptr, nullptr, path.c_str(), 0,
                                  [path, error = file.error]() -> testing::Test* {
                                      return new ParseErrorTest(path, error);
                                  });
            continue;
        }
        for (const Case& c : file.cases) {
            testing::RegisterTest(file.suite.c_str(), c.test_name.c_str(), nullptr, nullptr,
                                  path.c_str(), c.line + 1, [path, c]() -> testing::Test* {
                                      return new CaseTest(path, c);
                                  });
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A binary that exits without reading its input must not kill the runner.
    signal(SIGPIPE, SIG_IGN);
    testing::InitGoogleTest(&argc, argv);
    register_cases();
    int result = RUN_ALL_TESTS();
    // ctest runs one case per process by its name; a name that matches no
    // registered case (a case file that does not parse any more, a renamed
    // case) must not pass silently.
    const std::string filter = GTEST_FLAG_GET(filter);
    if (result == 0 && !GTEST_FLAG_GET(list_tests) && filter != "*" &&
        testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        fprintf(stderr, "no e2e case matches the filter %s\n", filter.c_str());
        return 1;
    }
    return result;
}
