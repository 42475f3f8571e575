// The browser side of BrowserHost. The page script provides Module.vardolin:
// write(Uint8Array), take() -> array of bytes, waitInput(timeout, wake_on_input,
// done), end(status).
mergeInto(LibraryManager.library, {
  vardolin_host_write: function (bytes, length) {
    Module.vardolin.write(HEAPU8.slice(bytes, bytes + length));
  },
  vardolin_host_take: function (buffer, capacity) {
    const bytes = Module.vardolin.take(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
  },
  vardolin_host_wait: function (timeout, wake_on_input) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.vardolin.wait(timeout, wake_on_input !== 0, function () { wakeUp(0); });
    });
  },
  vardolin_host_now: function () {
    return performance.now();
  },
  vardolin_host_end: function (status) {
    Module.vardolin.end(status);
  },
});
