/*
 * Builds the JavaScript that connects the page to the back end, as text for the web view to run.
 * bridge_script() defines the callable methods and a relay for document events, listen_script()
 * switches that relay on for one event type, and test_bridge_script() adds a separate channel for
 * tests. Requests cross as JSON text, and the answers to method and test calls must be JSON text
 * too, since the page parses them.
 */
#include "gui/gtk/bridge_script.h"

#include "gui/json_encoding.h"

namespace vellumor::gui::gtk {

// The script looks its channels up once as it starts, so their handlers must be registered by
// then. A second run in the same document stops at the __bridge mark. The ready event is sent
// last, when window.api and the relay are both in place.
std::string bridge_script(const std::vector<std::string>& method_names) {
  // Starting from an array makes an empty list of methods come out as [], which the script's loop
  // can walk; a default value would be null.
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& name : method_names) names.push_back(name);
  return R"JS((() => {
  'use strict';
  if (window.api && window.api.__bridge) return;
  const apiChannel = window.webkit.messageHandlers[)JS" +
         json_text_literal(API_CHANNEL) + R"JS(];
  const documentChannel = window.webkit.messageHandlers[)JS" +
         json_text_literal(DOCUMENT_CHANNEL) + R"JS(];
  const api = {};
  for (const name of )JS" +
         encode_json(names) + R"JS() {
    api[name] = (...args) =>
      apiChannel.postMessage(JSON.stringify({method: name, args})).then((answer) => JSON.parse(answer));
  }
  Object.defineProperty(api, '__bridge', {value: true});
  Object.defineProperty(window, 'api', {value: Object.freeze(api), writable: false, configurable: false});

  // Each relayed type is listened to once per document, however often the back end asks.
  const listening = new Set();
  const describeFiles = (event) => {
    const files = [];
    const list = event.dataTransfer && event.dataTransfer.files;
    if (list) for (const file of list) files.push({name: file.name});
    return files;
  };
  Object.defineProperty(window, '__vellumorDocument', {value: Object.freeze({
    listen(type, debounceMs) {
      if (listening.has(type)) return;
      listening.add(type);
      let last = -Infinity;
      document.addEventListener(type, (event) => {
        event.preventDefault();
        event.stopPropagation();
        const now = performance.now();
        if (debounceMs > 0 && now - last < debounceMs) return;
        last = now;
        documentChannel.postMessage(JSON.stringify({type, files: describeFiles(event)}));
      });
    },
  })});
  // A drag over the window must be accepted for a drop to come at all; only the drop itself
  // crosses to the back end.
  for (const type of ['dragenter', 'dragover']) document.addEventListener(type, (event) => event.preventDefault());
  // A page whose script ran before this one waits for this instead of looking again and again.
  window.dispatchEvent(new Event('vellumor-api-ready'));
})();
)JS";
}

// The relay ignores a type it already listens to, so the first debounce_ms given in a document
// stays in force. The delay counts from the last event passed on: with 500, events at 1000, 1300
// and 1600 ms send the first and the third. Zero or less passes every event.
std::string listen_script(const std::string& event_type, int debounce_ms) {
  return "if (window.__vellumorDocument) window.__vellumorDocument.listen(" + json_text_literal(event_type) + ", " +
         std::to_string(debounce_ms) + ");";
}

// JSON.stringify leaves out undefined fields, so the script sends null for an omitted argument and
// the back end finds the key in every message.
std::string test_bridge_script() {
  return R"JS((() => {
  const channel = window.webkit.messageHandlers[)JS" +
         json_text_literal(TEST_CHANNEL) + R"JS(];
  window.vellumorTest = Object.freeze({
    call: (name, argument) =>
      channel.postMessage(JSON.stringify({name, argument: argument === undefined ? null : argument}))
        .then((answer) => JSON.parse(answer)),
  });
})();
)JS";
}

}  // namespace vellumor::gui::gtk
