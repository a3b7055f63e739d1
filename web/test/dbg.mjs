import { launch, serve } from './browser.mjs';
const server = await serve('/work/wt/i11/build/web');
const b = await launch('');
const page = await b.browser.newPage();
page.on('console', m => console.log('console:', m.text().slice(0, 300)));
page.on('pageerror', e => console.log('pageerror:', String(e).slice(0, 300)));
await page.goto(server.url + 'index.html?capture=50&until=' + (process.argv[2] || 3000));
for (let i = 0; i < 5; ++i) {
  await new Promise(r => setTimeout(r, 1000));
  console.log(JSON.stringify(await page.evaluate(() => [window.heronState, window.heronCapture, window.heronMessages])));
}
await b.close(); await server.close();
