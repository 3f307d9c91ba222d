#include "desktops/gtk/file_dialogs.h"

#include "platform/linux/gobject_ptr.h"

#include <gtk/gtk.h>

#include <exception>
#include <memory>

namespace kelvor::gtk {

namespace {

// The caller's callback, held by the dialog's response handler until the dialog closes.
struct PendingPick {
    PickCallback done;
};

// The choice as the answer: its path as UTF-8 display text, or why it has none.
Result<std::optional<std::string>> chosen_path(GtkFileChooser* chooser)
{
    char* path = gtk_file_chooser_get_filename(chooser);
    if (path == nullptr)
        return fail("the chosen item is not on this computer's file system");
    // File names are bytes; the page needs text, so bytes that are not UTF-8 read as U+FFFD.
    char* display = g_filename_display_name(path);
    std::string text = display;
    g_free(display);
    g_free(path);
    return std::optional<std::string> { std::move(text) };
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data)
{
    // The reference that made the dialog is dropped once the answer is given.
    const platform::GObjectPtr<GtkNativeDialog> owned_dialog { dialog };
    std::unique_ptr<PendingPick> pending(static_cast<PendingPick*>(data));
    try {
        if (response == GTK_RESPONSE_ACCEPT)
            pending->done(chosen_path(GTK_FILE_CHOOSER(dialog)));
        else
            pending->done(std::optional<std::string> {});
    } catch (...) {
        std::terminate(); // A fault of ours, with nobody to tell: the fatal-error routine records it.
    }
}

}

void show_pick_dialog(PickKind kind, PickCallback done)
{
    auto action = kind == PickKind::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(nullptr, nullptr, action, nullptr, nullptr);
    auto* pending = new PendingPick { std::move(done) };
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}
