'use strict';
// Placeholder: the phone page's script is written later.
