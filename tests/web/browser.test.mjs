// The web edition's page in a real headless Chromium, against the built site served
// as ./run.sh --web serves it. One browser serves every test of the run.
import './browser/startup.mjs';
import './browser/input.mjs';
import './browser/shop.mjs';
import './browser/time.mjs';
import './browser/site.mjs';
import './browser/accessibility.mjs';
import './browser/pictures.mjs';
