// The names under which the pairing dialog uses the QR Code encoder. scripts/build-qr.js places this
// function in qr.js after the package's encoder and calls it with the package's `qrcode`.
//   new QRCode(version, level): version 1 to 40, or -1 for the smallest version that holds the data;
//     level one of QRLevel, which holds the standard's two-bit indicators of the error-correction levels.
//   addData(text): one byte-mode segment, one byte per character.
//   make(): builds the symbol; then getModuleCount() is its side in modules and modules[row][column]
//     is true for a dark module, rows from the top and columns from the left.
function adaptEncoder(qrcode) {
  'use strict';
  const QRLevel = Object.freeze({ L: 1, M: 0, Q: 3, H: 2 });
  const letters = new Map(Object.entries(QRLevel).map(([letter, bits]) => [bits, letter]));

  function QRCode(version, level) {
    if (!(this instanceof QRCode)) return new QRCode(version, level);
    if (!letters.has(level)) throw new RangeError('QRCode: unknown error-correction level ' + level);
    // The package asks for version 0 where the smallest version that holds the data is wanted.
    const automatic = !(Number.isInteger(version) && version >= 1 && version <= 40);
    const symbol = qrcode(automatic ? 0 : version, letters.get(level));
    this.modules = null;
    this.addData = (text) => symbol.addData(String(text), 'Byte');
    this.make = () => {
      symbol.make();
      const count = symbol.getModuleCount();
      this.modules = Array.from({ length: count },
        (_, row) => Array.from({ length: count }, (_, column) => symbol.isDark(row, column) === true));
    };
    this.getModuleCount = () => symbol.getModuleCount();
  }

  return { QRCode, QRLevel };
}
