// The web edition's page in a real browser of the engine PONDLET_BROWSER names
// (chromium, firefox or webkit), against the built site served as ./run.sh --web
// serves it. One browser serves every test of the run.
import './browser/startup.mjs';
import './browser/input.mjs';
import './browser/shop.mjs';
import './browser/time.mjs';
import './browser/site.mjs';
import './browser/accessibility.mjs';
import './browser/updates.mjs';
import './browser/parity.mjs';
import './browser/pictures.mjs';
