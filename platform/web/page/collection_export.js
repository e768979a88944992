// The collection's table as kept in catalogues: each row's data flat, under
// field names that stay as they are, as CSV (CR LF lines, a field quoted
// where it holds a comma, a quote or a line end) and as JSON (an array of
// objects). A text field (a path from a hostile archive, say) that begins
// with =, +, -, @, a tab or a CR, which a spreadsheet takes for a formula,
// is quoted with a single quote before its text ("'=1+1"), so that it
// opens as the text it is; numbers stay numbers, negative ones included.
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

  // What a spreadsheet reads as the start of a formula.
  const formulaStart = /^[=+\-@\t\r]/;

  const csvField = (value) => {
    const text = value === null ? '' : String(value);
    const formula = typeof value === 'string' && formulaStart.test(text);
    const safe = formula ? `'${text}` : text;
    return formula || /[",\r\n]/.test(safe) ? `"${safe.replace(/"/g, '""')}"` : safe;
  };

  const csvOf = (rows) => [fields, ...rows.map((row) => {
    const flat = exported(row);
    return fields.map((field) => csvField(flat[field]));
  })].map((line) => `${line.join(',')}\r\n`).join('');

  const jsonOf = (rows) => `${JSON.stringify(rows.map(exported), null, 2)}\n`;

  return { exported, csvOf, jsonOf };
})();
