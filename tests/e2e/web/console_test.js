// End-to-end tests of `ferrow-admin serve` in Debian's headless Chromium (playwright-core, no
// browser download), against a private data directory and a free loopback port. A console
// station punches into the same files. The rate-limit test runs last: its failed sign-ins lock
// the loopback address out for a minute.
//
// Environment: FERROW_ADMIN, FERROW (the programs), CHROMIUM (default /usr/bin/chromium),
// FERROW_SHOTS_DIR (optional: keeps the screenshots of every page at desktop and phone width).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

// axe-core's engine, from the lock file's copy; evaluated in the page, past its script policy.
const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const ADMIN = process.env.FERROW_ADMIN;
const STATION = process.env.FERROW;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const SUPERVISOR = 'boss';
const PASSWORD = 'correct horse battery';
const SCRIPT_NAME = '<script>x</script>';
const ENV = { ...process.env, TZ: 'UTC', FAKETIME_DONT_FAKE_MONOTONIC: '1' };

// libfaketime by LD_PRELOAD, not through the `faketime` wrapper: the wrapper leaves a semaphore
// and a shared-memory file per process id behind when a run is killed, and a later run given
// the same process id fails ("faketime: sem_open: File exists").
const LIBFAKETIME = fs.readdirSync('/usr/lib')
  .map((d) => path.join('/usr/lib', d, 'faketime', 'libfaketime.so.1')).find(fs.existsSync);

// `program` run with its clock starting at `at` ("YYYY-MM-DD HH:MM:SS").
function runAt(at, program, args, options = {}) {
  assert.ok(LIBFAKETIME, 'libfaketime is not installed (Debian package faketime)');
  return execFileSync(program, args,
    { encoding: 'utf8', ...options, env: { ...ENV, LD_PRELOAD: LIBFAKETIME, FAKETIME: '@' + at } });
}

let dir;
let server;
let base;
let browser;

function admin(...args) {
  return execFileSync(ADMIN, ['--data-dir', dir, ...args], { env: ENV, encoding: 'utf8' });
}

// One punch at a console station; `at` ("YYYY-MM-DD HH:MM:SS") runs it under faketime, as a
// station of its own (a station's clock going back is what verify names); `zone` answers the
// chooser of an employee with more than one zone.
function punch(number, at, zone) {
  const args = ['--console', '--no-pauses', '--data-dir', dir, ...(at ? ['--station', 'back-desk'] : [])];
  const options = { env: ENV, input: number + '\n' + (zone ? zone + '\n' : ''), encoding: 'utf8' };
  const output = at ? runAt(at, STATION, args, options) : execFileSync(STATION, args, options);
  assert.match(output, /Clocking IN/);
}

// Every event of every journal file, parsed.
function journalEvents() {
  const journal = path.join(dir, 'journal');
  return fs.readdirSync(journal).filter((f) => f.endsWith('.jsonl')).flatMap((f) =>
    fs.readFileSync(path.join(journal, f), 'utf8').split('\n').filter(Boolean)
      .map((line) => JSON.parse(line)));
}

// The data files and the journal, byte for byte.
function dataBytes() {
  const journal = fs.readdirSync(path.join(dir, 'journal')).map((f) => path.join('journal', f));
  return Object.fromEntries(['employee.dat', 'tcinit.dat', 'supervisors', ...journal]
    .map((f) => [f, fs.readFileSync(path.join(dir, f))]));
}

function pad(n) { return String(n).padStart(2, '0'); }
function monthDay(d) { return `${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`; }
function isoDate(d) { return `${d.getUTCFullYear()}-${monthDay(d)}`; }

const yesterday = new Date(Date.now() - 24 * 3600 * 1000);
function daysAgo(n) { return new Date(Date.now() - n * 24 * 3600 * 1000); }

// A punch at a station of its own name under faketime, its clock never going back.
function punchAt(number, at, station) {
  return runAt(at, STATION, ['--console', '--no-pauses', '--data-dir', dir, '--station', station],
    { input: number + '\n' });
}

// `ferrow-admin serve` of a data directory on a free port; resolves to the process and the address it prints.
function startServer(dataDir, ...extra) {
  const child = spawn(ADMIN, ['--data-dir', dataDir, 'serve', '--listen', '127.0.0.1:0', ...extra],
    { env: ENV, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', () => {});  // the request log
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const url = seen.match(/at (https?:\/\/127\.0\.0\.1:\d+)\//);
      if (url) resolve({ child, url: url[1] });
    });
    child.on('exit', (code) => reject(new Error(`serve ended with ${code}: ${seen}`)));
  });
}

async function signedInPage(at = base, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  await page.goto(at + '/login');
  await page.fill('input[name=name]', SUPERVISOR);
  await page.fill('input[name=password]', PASSWORD);
  await Promise.all([page.waitForURL(at + '/now'), page.click('button[type=submit]')]);
  return page;
}

// Unfolds the employee page's fixes, as a supervisor taps their summary.
async function openFixes(page) {
  if (await page.locator('#fixes[open]').count() === 0) await page.click('#fixes > summary');
}

// A raw HTTP exchange, for what a browser never sends.
function rawRequest(text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(new URL(base).port), '127.0.0.1');
    let answer = '';
    socket.on('connect', () => socket.write(text));
    // The status line is all a test reads; a kept-alive connection is not waited for.
    socket.on('data', (d) => {
      answer += d;
      if (answer.includes('\r\n')) {
        socket.destroy();
        resolve(answer);
      }
    });
    socket.on('end', () => resolve(answer));
    socket.on('error', (e) => (answer ? resolve(answer) : reject(e)));
  });
}

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrow-web-e2e-'));
  // Set up days ago, so that the journal has them before the punches of the days after.
  const setUp = (...args) => runAt(`${isoDate(daysAgo(5))} 07:00:00`, ADMIN,
    ['--data-dir', dir, ...args]);
  setUp('init', '--zone', 'Warehouse', '--zone', 'Shipping');
  setUp('add', '12', '--first', 'Ann', '--last', 'Lee', '--zones', '1');
  setUp('add', '13', '--first', SCRIPT_NAME, '--last', 'Tag', '--zones', '2');
  setUp('add', '14', '--first', 'Bo', '--last', 'Punch', '--zones', '1');
  setUp('add', '15', '--first', 'Cy', '--last', 'Dale', '--zones', '1,2');
  execFileSync(ADMIN, ['--data-dir', dir, 'supervisor', 'add', SUPERVISOR, '--password-stdin'],
    { input: PASSWORD + '\n', env: ENV });
  ({ child: server, url: base } = await startServer(dir));
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill('SIGTERM');
  fs.rmSync(dir, { recursive: true, force: true });
});

test('signed out, every page redirects to the login and the data answers 401', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  for (const p of ['/', '/now', '/timesheets', '/timesheets.csv?from=01-01&to=01-07',
    '/employees', '/employee?number=12', '/check']) {
    await page.goto(base + p);
    assert.equal(page.url(), base + '/login', p);
    assert.equal(await page.textContent('h1'), 'Sign in', p);
  }
  const rows = await context.request.get(base + '/now/rows', { maxRedirects: 0 });
  assert.equal(rows.status(), 401);
  await context.close();
});

test('the supervisors file holds only a hash, readable by its owner alone', () => {
  const file = path.join(dir, 'supervisors');
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  const text = fs.readFileSync(file, 'utf8');
  assert.ok(!text.includes(PASSWORD));
  assert.match(text, /^boss\t\$argon2id\$/);
});

test('sign in sets an HttpOnly, SameSite=Strict session cookie and sign out ends it', async () => {
  const page = await signedInPage();
  const [cookie] = await page.context().cookies();
  assert.equal(cookie.name, 'ferrow_session');
  assert.match(cookie.value, /^[0-9a-f]{64}$/);
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  assert.match(await page.textContent('header .who'), /boss/);

  await Promise.all([page.waitForURL(base + '/login'), page.click('header button')]);
  // The old token no longer opens a page, even when sent again by hand.
  const again = await page.context().request.get(base + '/now', {
    headers: { Cookie: `ferrow_session=${cookie.value}` }, maxRedirects: 0,
  });
  assert.equal(again.status(), 303);
  await page.context().close();
});

test('a console station punches and the Now page shows it without a reload', async () => {
  const page = await signedInPage();
  assert.equal(await page.locator('tr[data-number="14"]').count(), 0);
  await page.evaluate(() => { window.notReloaded = true; });
  punch('14');
  const row = page.locator('tr[data-number="14"]');
  await row.waitFor({ timeout: 15000 });
  assert.match(await row.textContent(), /Bo Punch/);
  assert.match(await row.textContent(), /1 Warehouse/);
  assert.equal(await row.getAttribute('class'), null);  // just now: not a forgotten clock-out
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  await page.context().close();
});

test('a forgotten clock-out filed from the Employee page shows in the timesheet and CSV',
  async () => {
    punch('12', `${isoDate(yesterday)} 08:00:00`);
    const page = await signedInPage();
    // Open since yesterday morning: marked on the Now page.
    await page.goto(base + '/now');
    assert.equal(await page.getAttribute('tr[data-number="12"]', 'class'), 'forgotten');

    await page.goto(base + '/employee?number=12');
    // Dated by the journal: the status says since when, and the fixes are open at the
    // clock-out, which starts on the clock-in's day.
    assert.equal(await page.textContent('#status .state'),
      `In since ${monthDay(yesterday)} 08:00, Warehouseopen over 16 hours`);
    assert.equal(await page.locator('#fixes[open]').count(), 1);
    const form = page.locator('#clock-out form');
    assert.equal(await form.locator('input[name=date]').inputValue(), monthDay(yesterday));
    await form.locator('input[name=at]').fill('16:30');
    // Without a reason the command is not run (the browser's own check bypassed).
    const before = dataBytes();
    const journalBefore = journalEvents().length;
    await form.locator('input[name=reason]').evaluate((e) => { e.required = false; });
    await form.locator('button').click();
    assert.match(await page.textContent('.error'), /Give a reason/);
    assert.deepEqual(dataBytes(), before);
    assert.equal(journalEvents().length, journalBefore);
    // A refusal in the form's words, never the command's options.
    await form.locator('input[name=at]').fill('23:59');
    await form.locator('input[name=date]').fill(monthDay(new Date()));
    await form.locator('input[name=reason]').fill('too late');
    await form.locator('button').click();
    const refusal = await page.textContent('.error');
    assert.match(refusal, /^The clock-out time 23:59 is later than now \(\d\d:\d\d\)/);
    assert.doesNotMatch(refusal, /--/);
    assert.deepEqual(dataBytes(), before);

    await form.locator('input[name=at]').fill('16:30');
    await form.locator('input[name=date]').fill(monthDay(yesterday));
    const eventsBefore = journalEvents();
    await form.locator('input[name=reason]').fill('forgot to punch out at the loading dock');
    await form.locator('button').click();
    assert.match(await page.textContent('.notice'), /Clocked out employee 12: filed 08:00 to 16:30/);
    assert.equal(await page.textContent('#status .state'), 'Out');
    // The shift in the table, the hours in this week's and month's figures.
    assert.deepEqual(await page.locator('#shifts tbody tr').first()
      .locator('td:not([data-label=Correct])').allTextContents(),
    [monthDay(yesterday), '08:00', '16:30', 'Warehouse', '8.50']);
    const today = new Date();
    const sameWeek = today.getUTCDay() !== 1;  // yesterday was in this week unless today is Monday
    const sameMonth = today.getUTCMonth() === yesterday.getUTCMonth();
    assert.equal(await page.textContent('#hours-week'), `${sameWeek ? '8.50' : '0.00'} hours`);
    assert.equal(await page.textContent('#hours-month'), `${sameMonth ? '8.50' : '0.00'} hours`);
    // In the journal once, under the supervisor's name, with the reason.
    const seen = new Set(eventsBefore.map((e) => e.hash));
    const added = journalEvents().filter((e) => !seen.has(e.hash));
    assert.equal(added.length, 1, JSON.stringify(added));
    assert.equal(added[0].event, 'clock-out');
    assert.equal(added[0].number, '12');
    assert.equal(added[0].by, 'supervisor:boss');
    assert.equal(added[0].reason, 'forgot to punch out at the loading dock');
    // And in the history, on the page and from the command.
    const latest = await page.locator('#history tbody tr').first().locator('td').allTextContents();
    assert.deepEqual(latest.slice(1, 3), ['supervisor:boss', 'clock-out']);
    assert.match(latest[3], /loading dock/);
    assert.match(admin('history', '12'), /supervisor:boss\s+clock-out.*loading dock/);

    // With the journal on, by full dates: the real year.
    const day = isoDate(yesterday);
    await page.goto(`${base}/timesheets?from=${day}&to=${day}`);
    // The employee's total first, the days folded under it.
    const ann = page.locator('#timesheet details[data-number="12"]');
    assert.equal(await ann.locator('summary').textContent(), '12 Ann Lee 8.50 hours');
    assert.deepEqual(await ann.locator('tbody td').allTextContents(), [day, '8.50']);
    assert.equal(await page.getAttribute(
      `svg.chart g.bar[data-label="${monthDay(yesterday)}"]`, 'data-hours'), '8.50');

    const [download] = await Promise.all([page.waitForEvent('download'),
      page.click('a[download]')]);
    const csv = fs.readFileSync(await download.path(), 'utf8');
    assert.equal(csv, admin('report', '--from', day, '--to', day, '--csv'));
    assert.match(csv, new RegExp(`^12,Ann,Lee,${day},1,[^,]*,8\\.50,,\r$`, 'm'));

    // By week, with the hours over 8 a week as overtime.
    await page.goto(`${base}/timesheets?from=${day}&to=${day}&by=week&overtime=8`);
    const weekly12 = page.locator('#timesheet details[data-number="12"]');
    assert.equal(await weekly12.locator('summary').textContent(),
      '12 Ann Lee 8.50 hours, 0.50 overtime');
    assert.match(await weekly12.locator('tbody tr').first().textContent(),
      /^\d{4}-W\d\d8\.508\.000\.50$/);
    // The employee's own chart, with the weekly limit as a line.
    assert.equal(await weekly12.locator('svg.chart g.limit').getAttribute('data-hours'), '8.00');
    const [weekly] = await Promise.all([page.waitForEvent('download'), page.click('a[download]')]);
    assert.equal(fs.readFileSync(await weekly.path(), 'utf8'), admin('report', '--from', day,
      '--to', day, '--by', 'week', '--overtime-after', '8', '--csv'));
    await page.context().close();
  });

test('the Employees list gives zones by name, who is in since when, marks, order and search',
  async () => {
    // At 08:00 yesterday (as Ann, on the same station) the clock-in is open over 16 hours today.
    punch('15', `${isoDate(yesterday)} 08:00:00`, '1');
    const page = await signedInPage();
    const numbers = () => page.locator('#employees tbody tr').evaluateAll((trs) =>
      trs.map((tr) => tr.getAttribute('data-number')));
    for (const [width, height, kind] of WIDTHS) {
      await page.setViewportSize({ width, height });
      await page.goto(base + '/employees');
      const cy = page.locator('#employees tr[data-number="15"]');
      assert.equal(await cy.getAttribute('class'), 'forgotten');
      assert.equal(await cy.locator('td[data-label=Zones]').textContent(), 'Warehouse, Shipping');
      assert.equal(await cy.locator('td[data-label=Status]').textContent(),
        `In since ${monthDay(yesterday)} 08:00, Warehouse` + 'open over 16 hours' +
        'open exception');
      assert.equal(await page.locator('#employees tr[data-number="12"] td[data-label=Status]')
        .textContent(), 'Out');
      assert.deepEqual(await numbers(), ['12', '13', '14', '15']);
      // A search by a part of a name, kept in the address and by the order's links.
      await page.fill('input[name=q]', 'E');
      await Promise.all([page.waitForURL(/q=E/), page.click('form[role=search] button')]);
      assert.deepEqual(await numbers(), ['12', '15']);
      if (kind === 'desktop') {
        await page.click('#employees th a:text("Name")');
        assert.match(page.url(), /sort=name&q=E$/);
      } else {  // the header row is hidden on a phone: the form orders the cards
        await page.selectOption('select[name=sort]', 'name');
        await Promise.all([page.waitForURL(/sort=name/), page.click('form[role=search] button')]);
        assert.match(page.url(), /q=E&sort=name$/);
      }
      assert.deepEqual(await numbers(), ['15', '12']);  // Dale before Lee
      await page.goto(base + '/employees?q=1&sort=name');
      assert.deepEqual(await numbers(), ['15', '12', '14', '13']);  // every number begins with 1
      assert.equal(await page.getAttribute('#employees th[aria-sort] a', 'href'),
        '/employees?sort=name&q=1');
    }
    // The Now page dates the open clock-in too.
    await page.goto(base + '/now');
    assert.equal(await page.textContent('tr[data-number="15"] td[data-label=Since]'),
      `${monthDay(yesterday)} 08:00`);
    await page.context().close();
  });

test('the timesheet by an employee searched for or a zone, kept in the address and the CSV',
  async () => {
    // Yesterday: Ann 8.50 hours in zone 1 (filed above), Cy 8.00 in zone 1, the Tag 2.00 in 2.
    admin('clock-out', '15', '--at', '16:00', '--date', monthDay(yesterday));
    punch('13', `${isoDate(yesterday)} 10:00:00`);
    admin('clock-out', '13', '--at', '12:00', '--date', monthDay(yesterday));
    const day = isoDate(yesterday);
    const page = await signedInPage();
    const shown = () => page.locator('#timesheet details').evaluateAll((all) =>
      all.map((d) => d.getAttribute('data-number')));
    const csvOf = async () => {
      const [download] = await Promise.all([page.waitForEvent('download'),
        page.click('a[download]')]);
      return fs.readFileSync(await download.path(), 'utf8');
    };
    const everyone = admin('report', '--from', day, '--to', day, '--csv');
    for (const [width, height] of WIDTHS) {
      await page.setViewportSize({ width, height });
      await page.goto(`${base}/timesheets?from=${day}&to=${day}`);
      assert.deepEqual(await shown(), ['12', '13', '15']);
      assert.equal(await page.textContent('#timesheet h2'), '3 employees, 18.50 hours');
      assert.equal(await csvOf(), everyone);

      await page.fill('input[name=q]', 'dale');
      await Promise.all([page.waitForURL(/q=dale/), page.click('main form button')]);
      assert.deepEqual(await shown(), ['15']);
      assert.equal(await page.textContent('#timesheet details summary'), '15 Cy Dale 8.00 hours');
      assert.equal(await page.getAttribute('#timesheet svg.chart g.bar', 'data-hours'), '8.00');
      // The CSV: the header and Cy's lines of the report for everyone.
      const lines = everyone.split('\n');
      assert.equal(await csvOf(), [lines[0], ...lines.filter((l) => l.startsWith('15,')), '']
        .join('\n'));

      // A link sent on: the zone alone.
      await page.goto(`${base}/timesheets?from=${day}&to=${day}&q=&zone=2`);
      assert.equal(await page.inputValue('select[name=zone]'), '2');
      assert.deepEqual(await shown(), ['13']);
      assert.match(await page.textContent('#timesheet details summary'), /2\.00 hours$/);
      await page.goto(`${base}/timesheets?from=${day}&to=${day}&zone=11`);
      assert.match(await page.textContent('.error'), /Choose a zone from the list/);
    }
    await page.context().close();
  });

test('add, edit, rename a zone and remove from the pages, as the commands do them', async () => {
  const page = await signedInPage();
  await page.goto(base + '/employees');
  const add = page.locator('form[action="/employees/add"]');
  await add.locator('input[name=number]').fill('20');
  await add.locator('input[name=first]').fill('Zoë');
  await add.locator('input[name=last]').fill('New');
  await add.locator('input[name=zone][value="1"]').check();
  await add.locator('input[name=zone][value="3"]').check();
  await add.locator('input[name=reason]').fill('hired');
  await add.locator('button').click();
  assert.match(await page.textContent('.notice'), /Added employee 20, Zoë New, zones 1,3/);
  assert.match(admin('show', '20'), /Zoë New/);

  const edit = page.locator('form[action="/employee/edit"]');
  await openFixes(page);
  await edit.locator('input[name=last]').fill('Married');
  await edit.locator('input[name=zone][value="3"]').uncheck();
  await edit.locator('input[name=reason]').fill('name change');
  await edit.locator('button').click();
  assert.match(await page.textContent('.notice'), /now 20, Zoë Married, zones 1\./);
  // Saved again as it stands: nothing to change, nothing written.
  const before = dataBytes();
  await openFixes(page);
  await edit.locator('input[name=reason]').fill('again');
  await edit.locator('button').click();
  assert.match(await page.textContent('.error'), /Nothing to change/);
  assert.deepEqual(dataBytes(), before);

  await page.goto(base + '/employees');
  const rename = page.locator('form[action="/zones/rename"]');
  await rename.locator('select[name=zone]').selectOption('3');
  await rename.locator('input[name=name]').fill('Night <shift>');
  await rename.locator('input[name=reason]').fill('new shift');
  await rename.locator('button').click();
  assert.match(admin('zones'), /3\s+Night <shift>/);

  await page.goto(base + '/employee?number=20');
  const remove = page.locator('form[action="/employee/remove"]');
  await openFixes(page);
  await remove.locator('input[name=reason]').fill('left the company');
  await remove.locator('button').click();
  assert.match(await page.textContent('.notice'), /Removed employee 20/);
  assert.equal(await page.locator('a[href="/employee?number=20"]').count(), 0);
  const events = journalEvents().filter((e) => e.by === 'supervisor:boss').map((e) => e.event);
  assert.deepEqual(events.slice(-4), ['add', 'edit', 'zone', 'remove']);
  await page.context().close();
});

test('the Check page shows check and verify, and a pair written behind the journal\'s back',
  async () => {
    const page = await signedInPage();
    await page.goto(base + '/check');
    assert.deepEqual(await page.locator('main h2').allTextContents(),
      ['The data files (check)', 'The journal against the data files (verify)']);
    assert.equal(await page.locator('.error').count(), 0, await page.textContent('main'));
    // A clock-out filed into employee.dat by hand, with no event: verify names it.
    const file = path.join(dir, 'employee.dat');
    const bytes = fs.readFileSync(file);
    // The first record's pair and pair zone for a day and slot, as tests/e2e/station_data.py
    // lays them out (the pairs from byte 291, the pair zones from 18591, 366 days a slot).
    const [pairsAt, pairZonesAt, days, pairSize] = [291, 18591, 366, 5];
    const day = 10;  // 01-10, slot 9: nothing else files there
    const slot = 9;
    const pair = pairsAt + pairSize * (slot * days + day - 1);
    const pairZone = pairZonesAt + slot * days + day - 1;
    bytes.set([4, 8, 0, 9, 0], pair);
    bytes[pairZone] = 1;
    fs.writeFileSync(file, bytes);
    try {
      await page.goto(base + '/check');
      assert.equal(await page.locator('.error').count(), 1);
      assert.match(await page.textContent('main'), /01-10|day 10|slot 9/);
    } finally {
      bytes.set([0, 0, 0, 0, 0], pair);
      bytes[pairZone] = 0;
      fs.writeFileSync(file, bytes);
    }
    await page.context().close();
  });

test('a POST without the session\'s CSRF token changes no byte', async () => {
  const page = await signedInPage();
  const request = page.context().request;
  const before = dataBytes();
  for (const token of [undefined, '', '0'.repeat(64)]) {
    const form = { number: '14', reason: 'should not happen' };
    if (token !== undefined) form.csrf = token;
    const answer = await request.post(base + '/employee/clear', { form, maxRedirects: 0 });
    assert.equal(answer.status(), 403, `csrf ${token}`);
  }
  const add = await request.post(base + '/employees/add', {
    form: { number: '99', first: 'X', last: 'Y', zone: '1', reason: 'r' }, maxRedirects: 0,
  });
  assert.equal(add.status(), 403);
  assert.deepEqual(dataBytes(), before);
  await page.context().close();
});

test('a name with <script> is shown as text on every page', async () => {
  const page = await signedInPage();
  page.on('dialog', () => assert.fail('a script from a name ran'));
  punch('13');
  for (const p of ['/now', '/employees', '/employee?number=13']) {
    await page.goto(base + p);
    const shown = page.getByText(SCRIPT_NAME, { exact: false });
    assert.ok(await shown.count() > 0, p);
    assert.equal(await page.locator('main script').count(), 0, p);
  }
  await page.context().close();
});

// Each row's cells, as shown: the label before it, how it is laid out, where it starts.
function cellsOf(page, rows) {
  return page.locator(rows).evaluateAll((trs) => trs.map((tr) => {
    const heads = [...tr.closest('table').querySelectorAll('thead th')].map((th) => th.textContent);
    return [...tr.cells].filter((td) => td.textContent !== '').map((td) => ({
      column: heads[td.cellIndex],
      label: getComputedStyle(td, '::before').content,
      top: Math.round(td.getBoundingClientRect().top),
    }));
  }));
}

test('below 600 px every table row is a card labelled with the column names', async () => {
  const page = await signedInPage();
  const weekBefore = isoDate(new Date(yesterday.getTime() - 6 * 24 * 3600 * 1000));
  const tables = [['/now', '#now-rows tr'], ['/employees', 'main table tbody tr'],
    [`/timesheets?from=${weekBefore}&to=${isoDate(new Date())}`, '#timesheet tbody tr']];
  for (const [width, height, kind] of WIDTHS) {
    await page.setViewportSize({ width, height });
    for (const [address, rows] of tables) {
      await page.goto(base + address);
      // The days folded under each employee, unfolded.
      await page.locator('details.sheet').evaluateAll((all) => all.forEach((d) => { d.open = true; }));
      const cards = await cellsOf(page, rows);
      assert.ok(cards.length > 0 && cards.every((c) => c.length > 1), address);
      for (const cells of cards) {
        const where = `${address} at ${kind} width: ${JSON.stringify(cells)}`;
        if (kind === 'phone') {
          // Each cell on a line of its own, after its column's name.
          assert.deepEqual(cells.map((c) => c.label), cells.map((c) => `"${c.column}"`), where);
          assert.ok(cells.every((c, i) => i === 0 || c.top > cells[i - 1].top), where);
        } else {
          assert.ok(cells.every((c) => c.label === 'none' && c.top === cells[0].top), where);
        }
      }
      const header = await page.locator('main thead').first().boundingBox();
      assert.equal(header.height <= 1, kind === 'phone', `${address}: the header row`);
    }
  }
  await page.context().close();
});

test('on a phone the employee page opens with the fixes folded above the record', async () => {
  const page = await signedInPage(base, { viewport: { width: 390, height: 844 } });
  await page.goto(base + '/employee?number=14');
  const [fixes, record] = [await page.locator('#fixes').boundingBox(),
    await page.locator('#status').boundingBox()];
  assert.ok(fixes.y + fixes.height <= record.y && fixes.y < 844, JSON.stringify([fixes, record]));
  assert.equal(await page.locator('#clock-out').isVisible(), false);
  await page.click('#fixes > summary');
  const clockOut = await page.locator('#clock-out').boundingBox();
  assert.ok(clockOut && clockOut.y < 844, JSON.stringify(clockOut));
  await page.context().close();
});

test('a supervisor adds, changes and deletes a shift, each with a reason; no reason, no change',
  async () => {
    const page = await signedInPage();
    const day = isoDate(daysAgo(3));
    const added = (event) => journalEvents().filter((e) => e.event === event && e.number === '14');
    // Submitted without a reason (the browser's own check bypassed): refused, nothing written.
    const refusedWithoutReason = async (form) => {
      const before = dataBytes();
      await form.locator('input[name=reason]').evaluate((e) => { e.required = false; });
      await form.locator('button').click();
      assert.match(await page.textContent('.error'), /Give a reason/);
      assert.deepEqual(dataBytes(), before);
    };
    const row = () => page.locator(`#shifts tr[data-date="${day}"]`);

    await page.goto(base + '/employee?number=14');
    await openFixes(page);
    let form = page.locator('#add-shift form');
    const fillAdd = async () => {
      await form.locator('input[name=date]').fill(day.slice(5));
      await form.locator('input[name=in]').fill('07:00');
      await form.locator('input[name=out]').fill('15:30');
    };
    await fillAdd();
    await refusedWithoutReason(form);
    form = page.locator('#add-shift form');
    await fillAdd();
    await form.locator('input[name=reason]').fill('forgot both punches');
    await form.locator('button').click();
    assert.equal(await page.locator('.error').count(), 0, await page.textContent('main'));
    assert.deepEqual(await row().locator('td').evaluateAll((tds) => tds.slice(0, 5)
      .map((td) => td.textContent)), [day.slice(5), '07:00', '15:30', 'Warehouse', '8.50']);
    assert.equal(added('shift-add').length, 1);
    assert.equal(added('shift-add')[0].reason, 'forgot both punches');
    assert.equal(added('shift-add')[0].by, 'supervisor:boss');

    await row().locator('summary:has-text("Change")').click();
    form = row().locator('form[action="/employee/shift/change"]');
    await form.locator('input[name=out]').fill('16:00');
    await refusedWithoutReason(form);
    await row().locator('summary:has-text("Change")').click();
    form = row().locator('form[action="/employee/shift/change"]');
    await form.locator('input[name=out]').fill('16:00');
    await form.locator('input[name=reason]').fill('left at four');
    await form.locator('button').click();
    assert.equal(await row().locator('td[data-label=Out]').textContent(), '16:00');
    assert.equal(await row().locator('td[data-label=Hours]').textContent(), '9.00');
    assert.equal(added('shift-change').length, 1);

    await row().locator('summary:has-text("Delete")').click();
    form = row().locator('form[action="/employee/shift/delete"]');
    await refusedWithoutReason(form);
    await row().locator('summary:has-text("Delete")').click();
    form = row().locator('form[action="/employee/shift/delete"]');
    await form.locator('input[name=reason]').fill('entered on the wrong person');
    await form.locator('button').click();
    assert.equal(await row().count(), 0);
    assert.equal(added('shift-delete').length, 1);
    admin('verify');  // exits 0: the journal explains every change
    await page.context().close();
  });

test('the Now page counts open exceptions; the Exceptions page files one and dismisses one',
  async () => {
    // Di, taken on four days ago, clocks in three days ago and forgets; her next punch, a day
    // later, is a forgotten clock-out (nothing filed) and a clock-in that stays open. (Her
    // record has no change journaled today, which would come after these past punches.)
    runAt(`${isoDate(daysAgo(4))} 07:00:00`, ADMIN,
      ['--data-dir', dir, 'add', '16', '--first', 'Di', '--last', 'Rowe', '--zones', '1']);
    punchAt('16', `${isoDate(daysAgo(3))} 08:00:00`, 'side-door');
    assert.match(punchAt('16', `${isoDate(daysAgo(2))} 09:00:00`, 'side-door'),
      /No clock-out since/);
    const page = await signedInPage();
    assert.match(await page.textContent('#open-exceptions'), /^2 exceptions are open/);
    await Promise.all([page.waitForURL(base + '/exceptions'), page.click('#open-exceptions a')]);
    for (const [width, height] of WIDTHS) {
      await page.setViewportSize({ width, height });
      await page.reload();
      await expectUsable(page, 'exceptions', width);
    }
    const rows = page.locator('#exceptions tbody tr');
    assert.equal(await rows.count(), 2);
    const missed = page.locator('#exceptions tr:has-text("No clock-out")');
    await missed.locator('summary:has-text("File the shift")').click();
    let form = missed.locator('form[action="/exceptions/file"]');
    assert.equal(await form.locator('input[name=date]').inputValue(), isoDate(daysAgo(3)));
    assert.equal(await form.locator('input[name=in]').inputValue(), '08:00');
    await form.locator('input[name=out]').fill('16:00');
    const before = dataBytes();
    await form.locator('input[name=reason]').evaluate((e) => { e.required = false; });
    await form.locator('button').click();
    assert.match(await page.textContent('.error'), /Give a reason/);
    assert.deepEqual(dataBytes(), before);
    await missed.locator('summary:has-text("File the shift")').click();
    form = missed.locator('form[action="/exceptions/file"]');
    await form.locator('input[name=out]').fill('16:00');
    await form.locator('input[name=reason]').fill('she left at four, says the foreman');
    await form.locator('button').click();
    assert.equal(await page.locator('.error').count(), 0, await page.textContent('main'));
    assert.equal(await rows.count(), 1);
    const filed = journalEvents().filter((e) => e.event === 'shift-add' && e.number === '16');
    assert.equal(filed.length, 1);
    assert.ok(filed[0].resolves, JSON.stringify(filed[0]));

    const open = page.locator('#exceptions tbody tr').first();
    await open.locator('summary:has-text("Dismiss")').click();
    await open.locator('form[action="/exceptions/dismiss"] input[name=reason]').fill('on leave');
    await open.locator('form[action="/exceptions/dismiss"] button').click();
    assert.equal(await page.locator('.error').count(), 0, await page.textContent('main'));
    assert.match(await page.textContent('#exceptions tbody'), /Nothing needs a supervisor/);
    await page.goto(base + '/now');
    assert.equal(await page.textContent('#open-exceptions'), 'No exceptions are open.');
    // Her shift three days ago is on her page; the open clock-in is cleared with a reason.
    await page.goto(base + '/employee?number=16');
    assert.equal(await page.textContent(`#shifts tr[data-date="${isoDate(daysAgo(3))}"] ` +
      'td[data-label=Hours]'), '8.00');
    await openFixes(page);
    await page.fill('form[action="/employee/clear"] input[name=reason]', 'on leave');
    await page.click('form[action="/employee/clear"] button');
    await page.context().close();
  });

test('malformed, oversized and outside requests are refused and the server stays up', async () => {
  // A line that is no request line is closed without an answer; a request without Host is 400.
  assert.equal(await rawRequest('GARBAGE\r\n\r\n'), '');
  assert.match(await rawRequest('GET /login HTTP/1.1\r\n\r\n'), /^HTTP\/1\.1 400 /);
  const big = 'a'.repeat(70 * 1024);
  assert.match(await rawRequest(`POST /login HTTP/1.1\r\nHost: x\r\nContent-Type: ` +
    `application/x-www-form-urlencoded\r\nContent-Length: ${big.length}\r\n\r\n${big}`),
  /^HTTP\/1\.1 413 /);
  for (const p of ['/static/../supervisors', '/supervisors', '/static/nothing.css',
    '/employee.dat']) {
    const answer = await rawRequest(`GET ${p} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(answer, /^HTTP\/1\.1 404 /, p);
  }
  const login = await rawRequest('GET /login HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.match(login, /^HTTP\/1\.1 200 /);
});

test('without a journal the timesheet reads the employee file by MM-DD, as report does', async () => {
  const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrow-web-e2e-nojournal-'));
  const run = (...args) => execFileSync(ADMIN, ['--data-dir', plain, ...args],
    { env: ENV, encoding: 'utf8', input: PASSWORD + '\n' });
  run('init', '--zone', 'Warehouse');
  fs.rmSync(path.join(plain, 'journal'), { recursive: true, force: true });
  run('add', '12', '--first', 'Ann', '--last', 'Lee', '--zones', '1');
  run('supervisor', 'add', SUPERVISOR, '--password-stdin');
  runAt(`${isoDate(yesterday)} 08:00:00`, STATION, ['--console', '--no-pauses', '--data-dir', plain],
    { input: '12\n' });
  run('clock-out', '12', '--at', '16:30', '--date', monthDay(yesterday));
  const other = await startServer(plain);
  try {
    const page = await signedInPage(other.url);
    const day = monthDay(yesterday);
    await page.goto(`${other.url}/timesheets?from=${day}&to=${day}`);
    const ann = page.locator('#timesheet details[data-number="12"]');
    assert.equal(await ann.locator('summary').textContent(), '12 Ann Lee 8.50 hours');
    assert.deepEqual(await ann.locator('tbody td').allTextContents(), [day, '1 Warehouse', '8.50']);
    const [download] = await Promise.all([page.waitForEvent('download'),
      page.click('a[download]')]);
    assert.equal(fs.readFileSync(await download.path(), 'utf8'),
      run('report', '--from', day, '--to', day, '--csv'));
    await page.goto(`${other.url}/employee?number=12`);
    assert.match(await page.textContent('main'), /No journal in this data directory/);
    await page.context().close();
  } finally {
    other.child.kill('SIGTERM');
    fs.rmSync(plain, { recursive: true, force: true });
  }
});

test('under TLS the session cookie is Secure', async () => {
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
    '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1'], { stdio: 'ignore' });
  const tls = await startServer(dir, '--tls-cert', cert, '--tls-key', key);
  try {
    assert.match(tls.url, /^https:/);
    const page = await signedInPage(tls.url, { ignoreHTTPSErrors: true });
    const [cookie] = await page.context().cookies();
    assert.equal(cookie.secure, true);
    assert.equal(cookie.httpOnly, true);
    await page.context().close();
  } finally {
    tls.child.kill('SIGTERM');
  }
});

// The widths every page is checked at: a desktop and a phone.
const WIDTHS = [[1280, 900, 'desktop'], [390, 844, 'phone']];

// The violations of impact serious or critical that axe-core finds on the page, one line each.
async function seriousViolations(on) {
  await on.evaluate(AXE_SOURCE);
  const found = await on.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] })
    .then((r) => r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)));
  return found;
}

// The page is no wider than the screen, nothing in it scrolls sideways, and axe-core finds
// nothing serious.
async function expectUsable(on, name, width) {
  const wide = await on.evaluate((w) => {
    const page = document.documentElement.scrollWidth;
    const boxes = [...document.querySelectorAll('body *')]
      .filter((e) => e.scrollWidth > e.clientWidth + 1 &&
        ['auto', 'scroll'].includes(getComputedStyle(e).overflowX))
      .map((e) => `${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''} scrolls ${e.scrollWidth}`);
    return { page, boxes: page > w ? [`the page is ${page} px wide`, ...boxes] : boxes };
  }, width);
  assert.deepEqual(wide.boxes, [], `${name} at ${width} px`);
  assert.deepEqual(await seriousViolations(on), [], `${name} at ${width} px`);
}

// The width and height of a PNG, from its IHDR chunk.
function pngSize(png) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(png.toString('latin1', 12, 16), 'IHDR');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

// At desktop and phone width each page shows its heading, is no wider than the screen with
// nothing scrolling sideways inside it, passes axe-core, and its full-page screenshot is a PNG
// of the whole page.
// A pay period approved on its page with a reason: listed, named on the Timesheets; a fix of
// a day of it refused in the form's words until "after approval" is ticked, then made; the
// period reopened with a reason.
test('a pay period approved, a fix inside it after approval, reopened', async () => {
  const [from, to] = [isoDate(yesterday), isoDate(new Date())];
  const page = await signedInPage();
  await page.goto(base + '/periods');
  assert.equal(await page.getAttribute('header a[href="/periods"]', 'aria-current'), 'page');
  const approve = page.locator('form[action="/periods/approve"]');
  await approve.locator('input[name=from]').fill(from);
  await approve.locator('input[name=to]').fill(to);
  await approve.locator('input[name=reason]').fill('hours checked with the leads');
  await approve.locator('button').click();
  assert.match(await page.textContent('.notice'),
    new RegExp(`^Approved the pay period ${from} to ${to}: \\d+ employees\\.$`));
  const row = page.locator(`#periods tr[data-from="${from}"][data-to="${to}"]`);
  const cells = await row.locator('td').allTextContents();
  assert.deepEqual([cells[0], cells[1], cells[3], cells[4], cells[7]],
    [from, to, 'supervisor:boss', 'hours checked with the leads', 'no']);
  assert.match(admin('period', 'list'), new RegExp(`${from}\\s+${to}\\s+\\S+\\s+supervisor:boss`));
  // The same range again overlaps it: refused in the page's words.
  await approve.locator('input[name=from]').fill(to);
  await approve.locator('input[name=to]').fill(to);
  await approve.locator('input[name=reason]').fill('twice');
  await approve.locator('button').click();
  assert.match(await page.textContent('.error'), /; reopen that pay period first$/);

  await page.goto(`${base}/timesheets?from=${from}&to=${to}`);
  assert.match(await page.textContent('.approved'), new RegExp(
    `^Approved: pay period ${from} to ${to} \\(approved \\S+ by supervisor:boss\\)\\.$`));

  // Bo's open clock-in of today is in it: clearing it is refused until confirmed.
  await page.goto(base + '/employee?number=14');
  const before = dataBytes();
  await openFixes(page);
  const clear = page.locator('form[action="/employee/clear"]');
  await clear.locator('input[name=reason]').fill('punched by mistake');
  await clear.locator('button').click();
  const refusal = await page.textContent('.error');
  assert.match(refusal, new RegExp(`^The work day ${to} is in the pay period ${from} to ${to} ` +
    '\\(approved .* by supervisor:boss\\); tick "after approval" to change it after all$'));
  assert.deepEqual(dataBytes(), before);
  await openFixes(page);
  await clear.locator('input[name=after_approval]').check();
  await clear.locator('input[name=reason]').fill('punched by mistake');
  await clear.locator('button').click();
  assert.match(await page.textContent('.notice'), /^Cleared the open clock-in of employee 14/);
  const cleared = journalEvents().filter((e) => e.event === 'clear').pop();
  assert.deepEqual([cleared.by, cleared.reason], ['supervisor:boss', 'punched by mistake']);
  punch('14');  // clocked in again, as the pages below find Bo
  // Cy's shift of yesterday changed from his page: refused, then confirmed; the Timesheets
  // mark the day and the total.
  await page.goto(base + '/employee?number=15');
  const shift = () => page.locator(`#shifts tr[data-date="${from}"]`);
  const changeForm = async () => {
    await shift().locator('summary:has-text("Change")').click();
    const form = shift().locator('form[action="/employee/shift/change"]');
    await form.locator('input[name=out]').fill('17:00');
    await form.locator('input[name=reason]').fill('stayed an hour for the truck');
    return form;
  };
  const cyBefore = dataBytes();
  await (await changeForm()).locator('button').click();
  assert.match(await page.textContent('.error'), new RegExp(`^The work day ${from} is in the ` +
    `pay period ${from} to ${to} \\(.*\\); tick "after approval" to change it after all$`));
  assert.deepEqual(dataBytes(), cyBefore);
  const confirmed = await changeForm();
  await confirmed.locator('input[name=after_approval]').check();
  await confirmed.locator('button').click();
  assert.match(await page.textContent('.notice'), /^Changed the shift of employee 15 on /);
  assert.equal(await shift().locator('td[data-label=Out]').textContent(), '17:00');
  await page.goto(`${base}/timesheets?from=${from}&to=${to}`);
  const cy = page.locator('#timesheet details[data-number="15"]');
  assert.match(await cy.locator('summary').textContent(), /^15 Cy Dale changed after approval /);
  assert.deepEqual(await cy.locator('tbody td').allTextContents(),
    [from, '9.00 changed after approval']);
  const ann = page.locator('#timesheet details[data-number="12"]');
  assert.deepEqual(await ann.locator('tbody td').allTextContents(), [from, '8.50']);

  await page.goto(base + '/periods');
  const reopen = page.locator('form[action="/periods/reopen"]');
  await reopen.locator('select[name=period]').selectOption(`${from}/${to}`);
  await reopen.locator('input[name=reason]').fill('a late fix');
  await reopen.locator('button').click();
  assert.equal(await page.textContent('.notice'), `Reopened the pay period ${from} to ${to}.`);
  assert.match(await row.locator('td[data-label=Reopened]').textContent(), / by supervisor:boss$/);
  await page.goto(`${base}/timesheets?from=${from}&to=${to}`);
  assert.equal(await page.locator('.approved').count(), 0);
  await page.context().close();
});

test('every page fits desktop and phone width, whole in its screenshot', async () => {
  const page = await signedInPage();
  const weekBefore = isoDate(new Date(yesterday.getTime() - 6 * 24 * 3600 * 1000));
  const pages = {
    now: ['/now', 'Who is clocked in'],
    timesheets: [`/timesheets?from=${weekBefore}&to=${isoDate(new Date())}`, 'Timesheets'],
    employees: ['/employees', 'Employees'],
    employee: ['/employee?number=14', 'Bo Punch'],
    'employee-history': ['/employee?number=12', 'Ann Lee'],
    check: ['/check', 'Check'],
    periods: ['/periods', 'Pay periods'],
  };
  const shots = process.env.FERROW_SHOTS_DIR;
  const expectWhole = async (on, name, heading, width, height, fullPage) => {
    assert.match(await on.textContent('h1'), new RegExp(heading), name);
    const box = await on.locator('h1').boundingBox();
    assert.ok(box && box.width > 0 && box.height > 0 && box.x + box.width <= width, name);
    const size = await on.evaluate(() => ({
      width: document.documentElement.scrollWidth,
      height: document.documentElement.scrollHeight,
    }));
    assert.ok(size.width <= width, `${name} is ${size.width} px wide on a ${width} px screen`);
    await expectUsable(on, name, width);
    const png = await on.screenshot({ fullPage,
      ...(shots ? { path: path.join(shots, name + '.png') } : {}) });
    assert.deepEqual(pngSize(png),
      { width, height: fullPage ? Math.max(size.height, height) : height }, name);
  };
  for (const [width, height, kind] of WIDTHS) {
    await page.setViewportSize({ width, height });
    for (const [name, [p, heading]] of Object.entries(pages)) {
      await page.goto(base + p);
      await expectWhole(page, `${name}-${kind}`, heading, width, height, true);
    }
    const login = await browser.newPage({ viewport: { width, height } });
    await login.goto(base + '/login');
    await expectWhole(login, `login-${kind}`, 'Sign in', width, height, false);
    await login.close();
  }
  await page.context().close();
});

test('five failed sign-ins from one address, and the sixth answers 429', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const statuses = [];
  for (let i = 0; i < 6; ++i) {
    await page.goto(base + '/login');
    // A wrong password and an unknown name are refused alike.
    await page.fill('input[name=name]', i % 2 ? SUPERVISOR : 'nobody');
    await page.fill('input[name=password]', 'wrong password ' + i);
    const [answer] = await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
      page.click('button[type=submit]')]);
    statuses.push(answer.status());
    if (i < 5) assert.equal(await page.textContent('.error'), 'The name or the password is wrong.');
  }
  assert.deepEqual(statuses, [401, 401, 401, 401, 401, 429]);
  // The right password too, for the rest of the minute.
  await page.fill('input[name=password]', PASSWORD);
  const [locked] = await Promise.all([page.waitForResponse((r) => r.request().method() === 'POST'),
    page.click('button[type=submit]')]);
  assert.equal(locked.status(), 429);
  await context.close();
});
