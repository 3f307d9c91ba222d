// The floor of bench/editor_big_deck's save: a bare web view page of its own that posts the bytes of the same
// save the same way, with none of the program around it. Usage: bare_page_post <deck file> <core.js>
//
// The page reads the deck and makes the save's message once, as the editor's page makes it (the deck, its
// phone view and its action list through core.js, in the bridge's JSON envelope), before any clock runs. Each
// of 5 runs then posts that message as the bridge does: in pieces of 2^20 UTF-16 units marked "+" and ".",
// at most two on their way, the next one posted once this side has taken one. This side takes each piece as
// UTF-8 bytes, keeps a copy and tells the page, and joins the pieces into one buffer after the last. Then the
// deck's bytes are written to a new file, flushed to the disk and renamed into place.
// Prints the median of each part and their sum, in ms: "post <ms>", "write <ms>", "floor <ms>".
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int runs = 5;

using Clock = std::chrono::steady_clock;

struct Probe {
    WebKitWebView* view = nullptr;
    std::string deck;
    std::string setup; // The page's deck and core.js, run once the page has loaded.
    std::vector<std::string> pieces;
    Clock::time_point started;
    std::vector<double> post_ms;
    std::string joined;
};

std::string file_text(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A JavaScript string literal of `text` (the deck file is JSON text, so it needs quotes and backslashes
// escaped, and its line ends, if any).
std::string literal(const std::string& text)
{
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (char byte : text) {
        if (byte == '\'' || byte == '\\')
            out += '\\';
        if (byte == '\n') {
            out += "\\n";
            continue;
        }
        out += byte;
    }
    return out + "'";
}

void run_script(Probe& probe, const std::string& script)
{
    webkit_web_view_evaluate_javascript(
        probe.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void start_run(Probe& probe)
{
    probe.pieces.clear();
    probe.started = Clock::now();
    run_script(probe, "postSave();");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double write_deck_ms(const std::string& bytes)
{
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        auto start = Clock::now();
        int file = open("bare-floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::size_t written = 0;
        while (file >= 0 && written < bytes.size()) {
            auto count = write(file, bytes.data() + written, bytes.size() - written);
            if (count <= 0)
                return -1;
            written += static_cast<std::size_t>(count);
        }
        if (file < 0 || fsync(file) != 0 || close(file) != 0 || rename("bare-floor.tmp", "bare-floor.json") != 0)
            return -1;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    unlink("bare-floor.json");
    return median(times);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
{
    auto& probe = *static_cast<Probe*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string_view message(text, size);
    if (message == "ready") {
        g_bytes_unref(bytes);
        start_run(probe);
        return;
    }
    probe.pieces.emplace_back(message.substr(1));
    const bool last = message.front() == '.';
    g_bytes_unref(bytes);
    if (!last) {
        run_script(probe, "pieceTaken();");
        return;
    }
    std::size_t total = 0;
    for (const auto& piece : probe.pieces)
        total += piece.size();
    probe.joined.clear();
    probe.joined.reserve(total);
    for (const auto& piece : probe.pieces)
        probe.joined += piece;
    probe.post_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - probe.started).count());
    if (probe.post_ms.size() < runs)
        return start_run(probe);
    const double post = median(probe.post_ms);
    const double write = write_deck_ms(probe.deck);
    std::printf("post %.0f\nwrite %.0f\nfloor %.0f\nbytes %zu\n", post, write, post + write, probe.joined.size());
    gtk_main_quit();
}

// The page: the bridge's way of posting a long message, without the bridge's calls and answers.
constexpr const char* page = R"(<!doctype html><html><body><script>
'use strict';
const PIECE_LENGTH = 1 << 20;
const PIECES_IN_FLIGHT = 2;
let message = '';
let outbox = [];
let inFlight = 0;
function pump() {
  while (outbox.length > 0 && inFlight < PIECES_IN_FLIGHT) {
    inFlight++;
    window.webkit.messageHandlers.post.postMessage(outbox.shift());
  }
}
function pieceTaken() {
  inFlight--;
  pump();
}
function postSave() {
  inFlight = 0;
  for (let start = 0; start < message.length;) {
    let end = Math.min(start + PIECE_LENGTH, message.length);
    const last = message.charCodeAt(end - 1);
    if (end < message.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    outbox.push((end < message.length ? '+' : '.') + message.slice(start, end));
    start = end;
  }
  pump();
}
function prepare(deckText) {
  const deck = JSON.parse(deckText);
  message = JSON.stringify({ id: 1, name: 'publish', args: {
    deck: JSON.stringify(deck), view: JSON.stringify(KvCore.view(deck)), actions: KvCore.actions(deck) } });
  window.webkit.messageHandlers.post.postMessage('ready');
}
</script></body></html>)";

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bare_page_post <deck file> <core.js>\n");
        return 2;
    }
    Probe probe;
    probe.deck = file_text(argv[1]);
    probe.setup = file_text(argv[2]) + "\nprepare(" + literal(probe.deck) + ");";

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::post", G_CALLBACK(on_message), &probe);
    webkit_user_content_manager_register_script_message_handler(content, "post");
    probe.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(probe.view));
    gtk_widget_show_all(window);
    g_signal_connect(probe.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto& probe = *static_cast<Probe*>(data);
        if (event != WEBKIT_LOAD_FINISHED)
            return;
        run_script(probe, probe.setup);
    }),
        &probe);
    webkit_web_view_load_html(probe.view, page, "http://localhost/");
    // A page that never posts (a script error) ends the run rather than hold the benchmark.
    g_timeout_add_seconds(
        600, +[](gpointer) -> gboolean { std::exit(1); }, nullptr);
    gtk_main();
    return 0;
}
