/* What a window manager sends a window, for the end-to-end tests (Xvfb runs none):
 *   wm_message ping WINDOW TIMEOUT_MS  - sends _NET_WM_PING and waits for the answer that a live
 *                                        window sends back to the root window; prints the
 *                                        milliseconds it took, exits 1 without an answer in time
 *   wm_message close WINDOW            - the close button's request (WM_DELETE_WINDOW)
 * Built by the script that uses it, with the system's Xlib. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

static void send_protocol(Display *display, Window window, Atom protocol, long stamp) {
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)protocol;
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = (long)window;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: wm_message ping WINDOW TIMEOUT_MS | close WINDOW\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (display == NULL) return 2;
  const Window window = (Window)strtoul(argv[2], NULL, 0);
  const Window root = DefaultRootWindow(display);
  if (strcmp(argv[1], "close") == 0) {
    send_protocol(display, window, XInternAtom(display, "WM_DELETE_WINDOW", False), CurrentTime);
    XCloseDisplay(display);
    return 0;
  }
  const long timeout = argc > 3 ? atol(argv[3]) : 5000;
  /* The answer goes to the root window with the substructure masks: this client hears it there
   * without taking the window manager's redirection. */
  XSelectInput(display, root, SubstructureNotifyMask);
  const long stamp = now_ms() & 0x7fffffff;
  const long start = now_ms();
  send_protocol(display, window, XInternAtom(display, "_NET_WM_PING", False), stamp);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ClientMessage && event.xclient.message_type == protocols &&
          event.xclient.window == root && event.xclient.data.l[1] == stamp) {
        printf("%ld\n", now_ms() - start);
        XCloseDisplay(display);
        return 0;
      }
    }
    const long left = timeout - (now_ms() - start);
    if (left <= 0) break;
    struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, (int)left);
  }
  printf("no answer within %ld ms\n", timeout);
  XCloseDisplay(display);
  return 1;
}
