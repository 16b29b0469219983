// The preview page: pickers, the two pictures, findings, the definition's
// text, and the derivation of a clicked mark. The server pushes its state
// (a new read of the definition, problems, findings) over an event stream;
// the page then fetches the pictures again and swaps them in place, so
// that scroll, zoom and pickers stay as they are.
'use strict';

const token = new URLSearchParams(location.search).get('token') || '';
const $ = (id) => document.getElementById(id);
const sides = ['screen', 'print'];

// What the page last showed, and what the tests and the benchmark read:
// window.wmPreview.painted lists every picture swapped in, with the time
// (Date.now()) at which its new image had decoded.
const preview = {
  generation: 0,   // of the state last heard of
  shown: {},       // side -> generation of the picture shown
  painted: [],
  derivations: 0,  // how many derivations were shown
  facts: null,     // /state's page facts
  explained: {},   // side -> {key, json}
  busy: 0,         // picture fetches in flight
};
window.wmPreview = preview;

function withToken(path, params) {
  const query = new URLSearchParams(params || []);
  query.set('token', token);
  return path + '?' + query.toString();
}

// The pickers as the server reads them.
function settings() {
  const params = new URLSearchParams();
  params.set('scene', $('scene').value);
  let shape = $('shape').value;
  if (shape === 'custom') {
    shape = ($('custom-paper').checked ? 'print:' : '') +
        $('custom-width').value + 'x' + $('custom-height').value + '@' +
        $('custom-dpi').value;
  }
  params.set('shape', shape);
  if ($('user').value) params.set('user', $('user').value);
  let time = $('time').value;
  if (time) {
    if (time.length === 16) time += ':00';
    params.set('time', time);
  }
  if ($('file').value) params.set('file', $('file').value);
  const lines = $('properties').value.split('\n').map((l) => l.trim())
      .filter((l) => l.length > 0);
  // An empty property list is sent as one empty property, so that the
  // command line's properties are replaced by none.
  if (lines.length === 0) lines.push('');
  for (const line of lines) params.append('prop', line);
  if ($('guides').checked) params.set('guides', '1');
  return params;
}

async function errorText(response) {
  try {
    const json = await response.json();
    return json.error || response.statusText;
  } catch (e) {
    return response.status + ' ' + response.statusText;
  }
}

// Fetches one side's picture and swaps it in once it has decoded.
let pictureRound = 0;
async function loadPictures() {
  preview.busy++;
  try {
    await loadPicturesOnce();
  } finally {
    preview.busy--;
  }
}

async function loadPicturesOnce() {
  const round = ++pictureRound;
  const query = settings();
  for (const side of sides) {
    const params = new URLSearchParams(query);
    params.set('side', side);
    params.set('v', String(preview.generation));
    let response;
    try {
      response = await fetch(withToken('/picture', params));
    } catch (e) {
      if (round === pictureRound) {
        showSideProblem(side, 'the preview does not answer: ' + e.message);
      }
      continue;
    }
    if (round !== pictureRound) return;  // the pickers moved on
    if (!response.ok) {
      const text = await errorText(response);
      if (round === pictureRound) showSideProblem(side, text);
      continue;
    }
    const generation = Number(response.headers.get('X-Generation') || 0);
    const blob = await response.blob();
    const url = URL.createObjectURL(blob);
    const image = new Image();
    image.src = url;
    try {
      await image.decode();
    } catch (e) {
      URL.revokeObjectURL(url);
      showSideProblem(side, 'the picture cannot be decoded');
      continue;
    }
    if (round !== pictureRound) {
      URL.revokeObjectURL(url);
      return;
    }
    const shown = $(side + '-picture');
    const old = shown.src;
    shown.src = url;
    if (old && old.startsWith('blob:')) URL.revokeObjectURL(old);
    $(side + '-size').textContent =
        image.naturalWidth + ' \u00d7 ' + image.naturalHeight + ' px';
    preview.shown[side] = generation;
    preview.painted.push({side: side, generation: generation, at: Date.now()});
    if (preview.painted.length > 5000) preview.painted.splice(0, 1000);
    if (preview.ok) showSideProblem(side, '');
  }
}

function showSideProblem(side, text) {
  const box = $(side + '-problem');
  box.textContent = text;
  box.hidden = !text;
}

function problemText(problems) {
  return problems.map((p) => p.file + (p.line > 0 ? ':' + p.line : '') +
      ': ' + p.message).join('\n');
}

// The definition's text, each line numbered as the component counts lines
// (LF, CRLF and a lone CR each end one).
let definitionLines = [];
function showDefinition(text) {
  definitionLines = text.split(/\r\n|\r|\n/);
  if (definitionLines.length > 1 &&
      definitionLines[definitionLines.length - 1] === '') {
    definitionLines.pop();
  }
  const list = $('definition-text');
  const scroll = list.parentElement.parentElement.scrollTop;
  list.textContent = '';
  const fragment = document.createDocumentFragment();
  definitionLines.forEach((line, i) => {
    const item = document.createElement('li');
    item.id = 'line-' + (i + 1);
    item.textContent = line || '\u200b';
    fragment.appendChild(item);
  });
  list.appendChild(fragment);
  list.parentElement.parentElement.scrollTop = scroll;
}

function markLines(state) {
  for (const item of document.querySelectorAll('.definition li')) {
    item.classList.remove('marked', 'broken');
    item.removeAttribute('title');
  }
  const mark = (line, kind, message) => {
    const item = $('line-' + line);
    if (!item) return;
    item.classList.add(kind);
    item.title = (item.title ? item.title + '\n' : '') + message;
  };
  for (const f of state.findings.items) {
    if (f.line > 0) mark(f.line, 'marked', f.source + ': ' + f.message);
  }
  for (const p of state.problems) {
    if (p.line > 0) mark(p.line, 'broken', p.message);
  }
}

function showLine(line) {
  const item = $('line-' + line);
  if (!item) return;
  item.scrollIntoView({block: 'center'});
  item.classList.add('flash');
  setTimeout(() => item.classList.remove('flash'), 1200);
}

function showFindings(state) {
  const list = $('findings');
  list.textContent = '';
  const add = (where, message, kind, line) => {
    const item = document.createElement('li');
    item.className = kind;
    const place = document.createElement('span');
    place.className = 'where';
    place.textContent = where;
    item.appendChild(place);
    item.appendChild(document.createTextNode(message));
    if (line > 0) item.addEventListener('click', () => showLine(line));
    list.appendChild(item);
  };
  for (const p of state.problems) {
    add(p.line > 0 ? 'line ' + p.line : p.file, p.message, 'problem-item',
        p.line);
  }
  for (const f of state.findings.items) {
    add((f.line > 0 ? 'line ' + f.line : 'file') + ' \u00b7 ' + f.source,
        f.message, 'finding-item', f.line);
  }
  const findings = state.findings;
  $('findings-state').textContent = findings.pending ?
      '(lint and check running)' :
      findings.failure ? '(' + findings.failure + ')' :
      state.problems.length + findings.items.length === 0 ? '(none)' : '';
}

let definitionShown = -1;
async function onState(state) {
  const changed = state.generation !== preview.generation;
  preview.generation = state.generation;
  preview.ok = state.ok;
  preview.state = state;
  if (changed) preview.explained = {};
  const problems = problemText(state.problems);
  for (const side of sides) showSideProblem(side, problems);
  // While broken, the pictures of the last good read stay; a first read
  // that is broken still shows what can be drawn.
  if (changed && (state.ok || preview.shown.screen === undefined)) {
    loadPictures();
  }
  showFindings(state);
  if (definitionShown !== state.generation) {
    definitionShown = state.generation;
    try {
      const response = await fetch(withToken('/definition'));
      if (response.ok) showDefinition(await response.text());
    } catch (e) {
      // The next state fetches it again.
      definitionShown = -1;
    }
  }
  markLines(state);
}

// Reads the server's event stream: a POST, which the browser sends with
// this page's Origin, read as Server-Sent Events.
async function listen() {
  for (;;) {
    try {
      const response = await fetch(withToken('/events'), {method: 'POST'});
      if (!response.ok) throw new Error(await errorText(response));
      $('connection').textContent = 'live';
      $('connection').classList.add('live');
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let buffered = '';
      for (;;) {
        const {value, done} = await reader.read();
        if (done) break;
        buffered += decoder.decode(value, {stream: true});
        let end;
        while ((end = buffered.indexOf('\n\n')) >= 0) {
          const event = buffered.slice(0, end);
          buffered = buffered.slice(end + 2);
          const data = event.split('\n').filter((l) => l.startsWith('data: '))
              .map((l) => l.slice(6)).join('\n');
          if (data) onState(JSON.parse(data));
        }
      }
    } catch (e) {
      $('connection').title = e.message;
    }
    $('connection').textContent = 'reconnecting';
    $('connection').classList.remove('live');
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

function applyZoom() {
  const zoom = $('zoom').value;
  for (const side of sides) {
    const frame = $(side + '-frame');
    const image = $(side + '-picture');
    frame.classList.toggle('fit', zoom === 'fit');
    image.style.width = zoom === 'fit' ? '' :
        Math.round(image.naturalWidth * Number(zoom)) + 'px';
  }
}

// The derivation of the mark under a click.
function inside(corners, x, y) {
  let hit = false;
  for (let i = 0, j = corners.length - 1; i < corners.length; j = i++) {
    const [xi, yi] = corners[i];
    const [xj, yj] = corners[j];
    if ((yi > y) !== (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
      hit = !hit;
    }
  }
  return hit;
}

function row(table, name, value) {
  const tr = document.createElement('tr');
  const th = document.createElement('th');
  th.textContent = name;
  const td = document.createElement('td');
  td.textContent = value;
  tr.appendChild(th);
  tr.appendChild(td);
  table.appendChild(tr);
}

const num = (v) => (Math.round(v * 100) / 100).toString();
const pair = (p) => num(p[0]) + ', ' + num(p[1]);

function showDerivation(explanation, mark, side) {
  const panel = $('derivation');
  panel.textContent = '';
  $('derivation-title').textContent = mark.name +
      (mark.line > 0 ? ' (line ' + mark.line + ')' : '') + ' \u00b7 ' + side;
  const stored = document.createElement('table');
  const s = mark.stored;
  if (mark.type === 'text') row(stored, 'text', s.text);
  else row(stored, 'image', s.image);
  row(stored, 'unit', s.unit);
  row(stored, 'anchor', s.anchor.join(' '));
  row(stored, 'offset', pair(s.offset));
  if (mark.type === 'text') {
    row(stored, 'rotation', s.diagonal ? s.angle + '\u00b0 (diagonal)' :
        'none (not diagonal; angle ' + s.angle + ' unused)');
    row(stored, 'font', s.font + ' ' + s.size);
    row(stored, 'justification', s.justification);
  } else {
    row(stored, 'size', pair(s.size) + ' (used: ' +
        (s.use_size[0] ? 'width' : '') + (s.use_size[0] && s.use_size[1] ? ', ' : '') +
        (s.use_size[1] ? 'height' : '') +
        (!s.use_size[0] && !s.use_size[1] ? 'neither' : '') + ')');
    row(stored, 'in proportion', s.isotropic ? 'yes' : 'no');
  }
  const frame = explanation.frame;
  const surface = explanation.surface;
  const page = document.createElement('table');
  row(page, 'page', surface.width + ' \u00d7 ' + surface.height + ' px at ' +
      surface.dpi + ' dpi' + (surface.printing ? ', printed' : ', on screen'));
  if (surface.printing) row(page, 'print offset', pair(surface.print_offset));
  row(page, 'design dpi', frame.resolution + ' (scale ' + num(frame.scale) + ')');
  row(page, 'margins', frame.margins.stored.join(', ') + ' \u2192 ' +
      frame.margins.pixels.map(num).join(', ') + ' px (l, t, r, b)');
  row(page, 'available', pair(frame.available) + ' px');
  const result = document.createElement('table');
  row(result, 'offset', pair(mark.offset_pixels) + ' px');
  if (mark.type === 'text') {
    row(result, 'shown', mark.shown);
    row(result, 'model', 'block centre ' + num(mark.model.x) + ', ' +
        num(mark.model.y) + ' (y up)');
  } else {
    row(result, 'picture', mark.pixels.join(' \u00d7 ') + ' px');
    row(result, 'model', 'centre ' + mark.model.x + ', ' + mark.model.y +
        ' (y up), ' + mark.model.width + ' \u00d7 ' + mark.model.height);
  }
  if (mark.box) {
    row(result, 'box', num(mark.box.width) + ' \u00d7 ' + num(mark.box.height) +
        (mark.box.angle ? ' turned ' + num(mark.box.angle) + '\u00b0' : '') +
        ', centre ' + pair(mark.box.center));
    row(result, 'within', mark.box.bounds.map(num).join(', ') +
        ' (x0, y0, x1, y1 from top left)');
  }
  const heading = (text) => {
    const h = document.createElement('h3');
    h.textContent = text;
    panel.appendChild(h);
  };
  heading('Stored');
  panel.appendChild(stored);
  heading('Page');
  panel.appendChild(page);
  heading('Placed');
  panel.appendChild(result);
  if (mark.type === 'text' && mark.variables.length > 0) {
    heading('Variables');
    const variables = document.createElement('table');
    for (const v of mark.variables) row(variables, v.name, JSON.stringify(v.value));
    panel.appendChild(variables);
  }
  $('derivation-panel').hidden = false;
  preview.derivations++;
  if (mark.line > 0) showLine(mark.line);
}

async function explainAt(side, event) {
  const image = $(side + '-picture');
  if (!image.naturalWidth) return;
  const rect = image.getBoundingClientRect();
  const x = (event.clientX - rect.left) * image.naturalWidth / rect.width;
  const y = (event.clientY - rect.top) * image.naturalHeight / rect.height;
  const params = settings();
  params.set('side', side);
  const key = params.toString() + '&v=' + preview.generation;
  let explanation = preview.explained[side] &&
      preview.explained[side].key === key ? preview.explained[side].json : null;
  if (!explanation) {
    const response = await fetch(withToken('/explain', params));
    if (!response.ok) {
      showSideProblem(side, await errorText(response));
      return;
    }
    explanation = await response.json();
    preview.explained[side] = {key: key, json: explanation};
  }
  // The topmost mark: the last one drawn.
  const marks = explanation.marks.filter((m) => m.box && inside(m.box.corners, x, y));
  if (marks.length === 0) {
    $('derivation-title').textContent = 'No mark at ' + Math.round(x) + ', ' +
        Math.round(y);
    $('derivation').textContent = 'Click on a text or a picture of the watermark.';
    $('derivation-panel').hidden = false;
    return;
  }
  showDerivation(explanation, marks[marks.length - 1], side);
}

async function start() {
  const response = await fetch(withToken('/state'));
  if (!response.ok) {
    for (const side of sides) showSideProblem(side, await errorText(response));
    return;
  }
  const facts = await response.json();
  preview.facts = facts;
  document.title = facts.definition + ' \u2014 watermark preview';
  $('definition-name').textContent = facts.definition;
  for (const scene of facts.scenes) $('scene').add(new Option(scene, scene));
  $('scene').value = facts.defaults.scene;
  for (const shape of facts.shapes) $('shape').add(new Option(shape.name, shape.shape));
  $('shape').add(new Option('custom size\u2026', 'custom'));
  if (facts.defaults.shape_offered) {
    $('shape').value = facts.defaults.shape;
  } else {
    $('shape').value = 'custom';
    const m = /^(\d+)x(\d+)@(\d+)$/.exec(facts.defaults.shape);
    if (m) {
      $('custom-width').value = m[1];
      $('custom-height').value = m[2];
      $('custom-dpi').value = m[3];
    }
  }
  $('custom').hidden = $('shape').value !== 'custom';
  $('user').value = facts.defaults.user;
  $('time').value = facts.defaults.time;
  $('file').value = facts.defaults.file;
  $('properties').value = facts.defaults.properties.join('\n');

  const redraw = () => {
    $('custom').hidden = $('shape').value !== 'custom';
    preview.explained = {};
    loadPictures();
  };
  for (const id of ['scene', 'shape', 'guides', 'custom-paper']) {
    $(id).addEventListener('change', redraw);
  }
  for (const id of ['user', 'time', 'file', 'properties', 'custom-width',
    'custom-height', 'custom-dpi']) {
    $(id).addEventListener('change', redraw);
  }
  $('pickers').addEventListener('submit', (e) => e.preventDefault());
  $('zoom').addEventListener('change', applyZoom);
  for (const side of sides) {
    $(side + '-picture').addEventListener('load', applyZoom);
    $(side + '-picture').addEventListener('click', (e) => explainAt(side, e));
  }
  $('derivation-close').addEventListener('click', () => {
    $('derivation-panel').hidden = true;
  });
  applyZoom();
  onState(facts);
  listen();
}

start();
