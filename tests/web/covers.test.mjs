// On a tall phone (390 x 844, touch only) the language popup covers the whole window: a tap where
// the main screen's Play button lies, in the band below the popup's backdrop, starts nothing.
import test from 'node:test';
import assert from 'node:assert/strict';
import { serve, browser, openGame, node, centreOf, sleep, PHONE } from './support.mjs';

test('on a tall phone the language popup takes taps anywhere outside its board', async () => {
  const srv = await serve();
  const b = await browser(PHONE);
  const page = b.page;
  try {
    await openGame(page, srv.url);
    await page.waitForFunction(() => window.glimmora.node('Play_Item').animating, null, { timeout: 20000 });
    await sleep(1500);  // the main screen's panel settled
    const play = await centreOf(page, 'Play_Item');
    const language = await centreOf(page, 'Multi_Item');
    await page.touchscreen.tap(language.x, language.y);
    await page.waitForFunction(() => window.glimmora.node('Lang_Bg_Item').visible, null, { timeout: 20000 });
    // The window is taller than the backdrop's image: Play's centre lies below it, under a band.
    const backdrop = await node(page, 'Lang_Bg_Item');
    const playNode = await node(page, 'Play_Item');
    assert.ok(playNode.box[1] + playNode.box[3] / 2 < backdrop.box[1],
              'Play\'s centre lies below the backdrop on this shape: ' + JSON.stringify([playNode.box, backdrop.box]));
    assert.equal((await node(page, 'Lang_Cover[0]')).visible, true);
    await page.touchscreen.tap(play.x, play.y);
    await sleep(1000);
    assert.equal((await node(page, 'Play_Area_Enter_Loading')).found, false, 'the game started under the popup');
    assert.equal((await node(page, 'Play_Item')).scene, 'Mainscreen');
    // Closed, the popup lets the same tap through: the check above can see a game started.
    // (Game time runs slower than the page's on a loaded machine: wait on the game, not the clock.)
    // The close button shows only once it has moved into place.
    await page.waitForFunction(() => window.glimmora.node('Lang_Close_Menu').visible, null, { timeout: 20000 });
    const close = await centreOf(page, 'Lang_Close_Item');
    await page.touchscreen.tap(close.x, close.y);
    await page.waitForFunction(() => window.glimmora.node('Lang_Bg_Item').box[0] > 768, null, { timeout: 20000 });
    await page.touchscreen.tap(play.x, play.y);
    await page.waitForFunction(() => window.glimmora.node('Play_Area_Enter_Loading').found, null, { timeout: 20000 });
  } finally {
    await b.close();
    await srv.close();
  }
});
