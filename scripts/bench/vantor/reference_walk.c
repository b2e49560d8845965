/* The plain way to read an application's accessibility tree: libatspi, one call per attribute,
 * breadth-first over every element, as common scripting tools do. The benchmark times vantor
 * against this walk over the same window.
 * Usage: reference_walk PID */
#include <atspi/atspi.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The monotonic clock does not follow changes to the wall-clock time, so the difference of two
   readings is a true duration. */
static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: reference_walk PID\n");
    return 2;
  }
  char* end = NULL;
  long pid_value = strtol(argv[1], &end, 10);
  /* The end pointer must reach the terminator, so "12x" is refused with end at the x. An empty
     argument needs its own test, because there end already points at a terminator. */
  if (*argv[1] == '\0' || *end != '\0' || pid_value <= 0) {
    fprintf(stderr, "invalid pid: %s\n", argv[1]);
    return 2;
  }
  int pid = (int)pid_value;
  /* The clock starts before atspi_init, so the reported seconds also cover the connection and the
     search for the application. */
  double start = now();
  if (atspi_init() < 0) {
    fprintf(stderr, "atspi_init failed\n");
    return 1;
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* app = NULL;
  int apps = atspi_accessible_get_child_count(desktop, NULL);
  /* The loop stops at the first match and keeps that reference in app; references to other
     applications are released as it goes. */
  for (int i = 0; i < apps && !app; i++) {
    AtspiAccessible* a = atspi_accessible_get_child_at_index(desktop, i, NULL);
    if (a && (int)atspi_accessible_get_process_id(a, NULL) == pid)
      app = a;
    else if (a)
      g_object_unref(a);
  }
  if (!app) {
    fprintf(stderr, "no application with pid %d\n", pid);
    return 1;
  }
  /* The array is both the queue and the owner of every reference. Entries are never removed: read
     moves forward instead, and freeing the array at the end releases them all. */
  GPtrArray* queue = g_ptr_array_new_with_free_func(g_object_unref);
  g_ptr_array_add(queue, app);
  long visited = 0, with_text = 0, showing = 0;
  for (guint read = 0; read < queue->len; read++) {
    AtspiAccessible* e = g_ptr_array_index(queue, read);
    visited++;
    /* The role is fetched for the cost of the call alone and then dropped. */
    AtspiRole role = atspi_accessible_get_role(e, NULL);
    (void)role;
    g_free(atspi_accessible_get_localized_role_name(e, NULL));
    gchar* name = atspi_accessible_get_name(e, NULL);
    gchar* description = atspi_accessible_get_description(e, NULL);
    if ((name && *name) || (description && *description)) with_text++;
    g_free(name);
    g_free(description);
    AtspiStateSet* states = atspi_accessible_get_state_set(e);
    if (states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING)) showing++;
    if (states) g_object_unref(states);
    AtspiComponent* component = atspi_accessible_get_component_iface(e);
    if (component) {
      AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, NULL);
      g_free(r);
      g_object_unref(component);
    }
    AtspiText* text = atspi_accessible_get_text_iface(e);
    if (text) {
      /* An end offset of -1 asks for the text up to its end. */
      g_free(atspi_text_get_text(text, 0, -1, NULL));
      g_object_unref(text);
    }
    AtspiValue* value = atspi_accessible_get_value_iface(e);
    if (value) {
      (void)atspi_value_get_current_value(value, NULL);
      g_object_unref(value);
    }
    /* Children go behind everything already queued, which makes the walk breadth-first; the outer
       loop reads queue->len anew each time and so reaches them. */
    int n = atspi_accessible_get_child_count(e, NULL);
    for (int i = 0; i < n; i++) {
      AtspiAccessible* c = atspi_accessible_get_child_at_index(e, i, NULL);
      if (c) g_ptr_array_add(queue, c);
    }
  }
  printf("{\"elements\":%ld,\"showing\":%ld,\"with_text\":%ld,\"seconds\":%.3f}\n", visited,
         showing, with_text, now() - start);
  g_ptr_array_free(queue, TRUE);
  return 0;
}
