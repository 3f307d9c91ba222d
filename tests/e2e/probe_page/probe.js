'use strict';
// Drives the command bridge from the page as the editor would, then reports every outcome through the
// bridge itself ("publish"), where the probe program prints it.
(function () {
  const bridge = window.KvBridge;

  async function outcome(name, args) {
    try {
      const value = await bridge.invoke(name, args);
      if (value instanceof Uint8Array) return { bytes: Array.from(value) };
      return { value };
    } catch (error) {
      return { error: typeof error === 'string' ? error : 'not a string: ' + String(error) };
    }
  }

  // An icon's size, its first pixel, and whether every pixel is that one.
  function iconSummary(answer) {
    if (!answer.value) return answer;
    const [width, height, pixels] = answer.value;
    const first = pixels.slice(0, 4);
    const uniform = pixels.every((byte, index) => byte === first[index % 4]);
    return { width, height, first, uniform };
  }

  async function run() {
    const report = {
      bridgeIsFrozen: Object.isFrozen(bridge),
      // The answers of several calls in flight at once must each reach their own caller.
      together: await Promise.all([outcome('status', {}), outcome('download', { url: 'x' }), outcome('load')]),
      notFound: await outcome('Load', {}),
      outsideTheProgram: await outcome('plugin:dialog|open', {}),
      dropped: await outcome('new_pairing', {}),
      unserializable: await outcome('status', { loop: BigInt(1) }),
      // Half a surrogate pair has no UTF-8 form, so the core cannot read the call; it still answers it.
      unreadable: await outcome('test_action', { kind: 'pc-text', value: 'a\ud800' }),
      folder: await outcome('pick_folder', {}),
      // The root folder's icon, from the icon theme that the user chose for the desktop.
      rootIcon: iconSummary(await outcome('file_icon', { path: '/' })),
      inlineScriptRan: window.inlineScriptRan === true,
    };
    await bridge.invoke('publish', { deck: JSON.stringify(report), view: '', actions: [] });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
})();
