// The collection's table as kept in catalogues: each row's data flat, under
// field names that stay as they are, as CSV (CR LF lines, a field quoted
// where it holds a comma, a quote or a line end) and as JSON (an array of
// objects). A path stays text: a spreadsheet that reads a cell beginning
// with "=" as a formula is told nothing else.
'use strict';

const CollectionExport = (() => {
  // The fields, in order.
  const fields = ['path', 'size', 'outcome', 'declaredLength', 'difference', 'checksum', 'packed',
    'windows', 'pastEndBytes', 'pastEndKind', 'pastEndFill', 'blockMultiple', 'problem', 'report'];

  // A row's data as exported.
  const exported = (row) => ({
    path: row.path, size: row.size, outcome: row.outcome, declaredLength: row.declaredLength,
    difference: row.difference, checksum: row.checksum, packed: row.packed, windows: row.windows,
    pastEndBytes: row.pastEnd?.bytes ?? null, pastEndKind: row.pastEnd?.kind ?? null,
    pastEndFill: row.pastEnd?.fill ?? null, blockMultiple: row.pastEnd?.block ?? null,
    problem: row.problem, report: row.report,
  });

  const csvField = (value) => {
    const text = value === null ? '' : String(value);
    return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
  };

  const csvOf = (rows) => [fields, ...rows.map((row) => {
    const flat = exported(row);
    return fields.map((field) => csvField(flat[field]));
  })].map((line) => `${line.join(',')}\r\n`).join('');

  const jsonOf = (rows) => `${JSON.stringify(rows.map(exported), null, 2)}\n`;

  return { exported, csvOf, jsonOf };
})();
