#include "desktops/gtk/failure_window.h"

#include <gtk/gtk.h>

namespace kelvor::gtk {

void show_failure_window(const std::string& title, const std::string& text)
{
    // The failure may have come before the display was opened (a data folder that cannot be made); it is
    // opened now, and a second call after a successful first one does nothing.
    if (!gtk_init_check(nullptr, nullptr))
        return;
    GtkWidget* dialog = gtk_message_dialog_new(
        nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", (title + " cannot start").c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the window go from the screen before the process ends.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

}
