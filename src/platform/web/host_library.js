// The browser side of BrowserHost. The page script provides Module.vardolin:
// write(Uint8Array), take(Uint8Array view to fill) -> bytes written,
// wait(timeout, wake_on_input, done), end(status).
mergeInto(LibraryManager.library, {
  vardolin_host_write: function (bytes, length) {
    Module.vardolin.write(HEAPU8.slice(bytes, bytes + length));
  },
  vardolin_host_take: function (buffer, capacity) {
    return Module.vardolin.take(HEAPU8.subarray(buffer, buffer + capacity));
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
