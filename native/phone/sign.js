'use strict';
// Placeholder: the signer is written later.
